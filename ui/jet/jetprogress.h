#pragma once

#include "store/jet/jetledger.h"

#include <QApplication>
#include <QProgressDialog>

// A progress box for reading and writing old ledgers: modal, shown once the
// work has taken half a second, with 取消. The returned JetProgress feeds
// it and keeps the event loop turning; it says to stop once 取消 is pressed.
class JetProgressBox : public QProgressDialog {
public:
    JetProgressBox(const QString &label, QWidget *parent) : QProgressDialog(label, QStringLiteral("取消"), 0, 0, parent)
    {
        setObjectName(QStringLiteral("JetProgress"));
        setWindowTitle(QStringLiteral("Ledgora"));
        setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
        setMinimumDuration(500);
        setAutoReset(false);
        setAutoClose(false);
    }

    JetProgress progress()
    {
        return [this](qint64 done, qint64 total) {
            setMaximum(int(std::min<qint64>(total, INT_MAX)));
            setValue(int(std::min<qint64>(done, INT_MAX)));
            QApplication::processEvents();
            return !wasCanceled();
        };
    }
};
