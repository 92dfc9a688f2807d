#pragma once

#include "store/transfer/exporter.h"

#include <QDate>
#include <QDialog>

class QButtonGroup;
class QSpinBox;

// The choices of an export: what (the rows the pages now show, one month,
// one year, everything), which kinds (income, expense, both with a kind
// column) and the format (.xlsx or CSV). The dialog only chooses; the main
// window's transfer actions write the file.
class ExportDialog : public QDialog {
    Q_OBJECT
public:
    enum class Scope { Shown, Month, Year, All };

    // `kinds` preselects income or expense (the page the user is on).
    ExportDialog(const QDate &today, Exporter::Kinds kinds, QWidget *parent = nullptr);

    Scope scope() const;
    Exporter::Kinds kinds() const;
    Exporter::Format format() const;
    int year() const;
    int month() const;

    void setScope(Scope scope);
    void setKinds(Exporter::Kinds kinds);
    void setFormat(Exporter::Format format);
    void setMonth(int year, int month);

    // The part of the default file name that says which rows ("2024年3月",
    // "2024年", "全部", "当前列表"), and the whole default name.
    QString scopeText() const;
    QString defaultFileName() const;

private:
    QButtonGroup *m_scope;
    QButtonGroup *m_kinds;
    QButtonGroup *m_format;
    QSpinBox *m_year;
    QSpinBox *m_month;
};
