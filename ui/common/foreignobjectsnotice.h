#pragma once

#include <QObject>

class LedgerConnection;
class QWidget;

// Tells the user, when the main window first shows, of other tools'
// triggers, rules and views that the ledger's tables have
// (LedgerConnection::foreignObjects(), found at open), before anything is
// written: a question whether to go on using the ledger (继续使用) or to
// close the program (退出, also Escape). Nothing is asked of a ledger
// without them.
class ForeignObjectsNotice : public QObject {
    Q_OBJECT
public:
    ForeignObjectsNotice(QWidget *window, LedgerConnection *connection);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    LedgerConnection *m_connection;
};
