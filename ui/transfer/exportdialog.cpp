/*
 * Builds three groups of radio buttons, for the scope, the kinds and the file format, and reads
 * the choice back from them. Each button's id in its QButtonGroup is the number of its enum value,
 * so the groups themselves hold the state: the getters cast checkedId() back and the setters check
 * the button with that id. Year and month are shared by the scopes that need them, and scopeText()
 * and defaultFileName() are worked out from the current choices on each call.
 */
#include "exportdialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// `parent` owns the button and places it on screen; the group only tracks it under `id` and keeps
// one button of the group checked at a time.
QRadioButton *radio(QButtonGroup *group, int id, const QString &text, const QString &name, QWidget *parent)
{
    auto *b = new QRadioButton(text, parent);
    b->setObjectName(name);
    group->addButton(b, id);
    return b;
}

} // namespace

ExportDialog::ExportDialog(const QDate &today, Exporter::Kinds kinds, QWidget *parent)
    : QDialog(parent), m_scope(new QButtonGroup(this)), m_kinds(new QButtonGroup(this)),
      m_format(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("ExportDialog"));
    setWindowTitle(QStringLiteral("导出"));
    auto *layout = new QVBoxLayout(this);

    auto *what = new QGroupBox(QStringLiteral("导出哪些记录"), this);
    auto *wl = new QGridLayout(what);
    m_year = new QSpinBox(what);
    m_year->setObjectName(QStringLiteral("ExportYear"));
    // QSpinBox pulls a value outside its range to the nearest end, so year() and month() stay
    // within these bounds whatever setMonth() is given.
    m_year->setRange(1900, 9999);
    m_year->setValue(today.year());
    m_month = new QSpinBox(what);
    m_month->setObjectName(QStringLiteral("ExportMonth"));
    m_month->setRange(1, 12);
    m_month->setValue(today.month());
    // The scopes without fields of their own span all five columns; the month's row uses column 0
    // for the button and columns 1 to 4 for the two fields and their captions.
    wl->addWidget(radio(m_scope, int(Scope::Shown), QStringLiteral("页面上现在显示的记录（当前的月份和筛选）"),
                        QStringLiteral("ScopeShown"), what),
                  0, 0, 1, 5);
    wl->addWidget(radio(m_scope, int(Scope::Month), QStringLiteral("一个月："), QStringLiteral("ScopeMonth"), what), 1,
                  0);
    wl->addWidget(m_year, 1, 1);
    wl->addWidget(new QLabel(QStringLiteral("年"), what), 1, 2);
    wl->addWidget(m_month, 1, 3);
    wl->addWidget(new QLabel(QStringLiteral("月"), what), 1, 4);
    wl->addWidget(
        radio(m_scope, int(Scope::Year), QStringLiteral("一年（上面填的年份）"), QStringLiteral("ScopeYear"), what), 2,
        0, 1, 5);
    wl->addWidget(radio(m_scope, int(Scope::All), QStringLiteral("全部记录"), QStringLiteral("ScopeAll"), what), 3, 0,
                  1, 5);
    layout->addWidget(what);

    auto *which = new QGroupBox(QStringLiteral("收入还是消费"), this);
    auto *kl = new QHBoxLayout(which);
    kl->addWidget(
        radio(m_kinds, int(Exporter::Kinds::Income), QStringLiteral("收入"), QStringLiteral("KindsIncome"), which));
    kl->addWidget(
        radio(m_kinds, int(Exporter::Kinds::Expense), QStringLiteral("消费"), QStringLiteral("KindsExpense"), which));
    kl->addWidget(radio(m_kinds, int(Exporter::Kinds::Both), QStringLiteral("收入和消费（加一列“收支”）"),
                        QStringLiteral("KindsBoth"), which));
    layout->addWidget(which);

    auto *format = new QGroupBox(QStringLiteral("文件格式"), this);
    auto *fl = new QHBoxLayout(format);
    fl->addWidget(radio(m_format, int(Exporter::Format::Xlsx), QStringLiteral("Excel 工作簿（.xlsx）"),
                        QStringLiteral("FormatXlsx"), format));
    fl->addWidget(radio(m_format, int(Exporter::Format::Csv), QStringLiteral("CSV（UTF-8，Excel 和 WPS 都能打开）"),
                        QStringLiteral("FormatCsv"), format));
    layout->addWidget(format);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("导出…"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("ExportButton"));
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    // Accepting only closes the dialog; the caller then reads the choices through the getters.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The setters look their button up by id, so they can run only after the buttons above have
    // been added. They also give each group a checked button from the start; without one
    // checkedId() would be -1, which is no enum value.
    setScope(Scope::Shown);
    setKinds(kinds);
    setFormat(Exporter::Format::Xlsx);
    // The year counts for a month and for a whole year, the month only for a month. Disabled
    // fields keep their values, so going back to 一个月 brings the earlier month back.
    auto enableFields = [this] {
        m_year->setEnabled(scope() == Scope::Month || scope() == Scope::Year);
        m_month->setEnabled(scope() == Scope::Month);
    };
    // The signal comes both for the button going off and for the one going on. enableFields works
    // from scope() alone, so the extra call changes nothing. The connection is made after
    // setScope(), hence the direct call that follows for the first state.
    connect(m_scope, &QButtonGroup::idToggled, this, enableFields);
    enableFields();
}

ExportDialog::Scope ExportDialog::scope() const { return Scope(m_scope->checkedId()); }
Exporter::Kinds ExportDialog::kinds() const { return Exporter::Kinds(m_kinds->checkedId()); }
Exporter::Format ExportDialog::format() const { return Exporter::Format(m_format->checkedId()); }
int ExportDialog::year() const { return m_year->value(); }
int ExportDialog::month() const { return m_month->value(); }

// The setters need a value that has a button: for an unknown id button() returns null.
void ExportDialog::setScope(Scope scope) { m_scope->button(int(scope))->setChecked(true); }
void ExportDialog::setKinds(Exporter::Kinds kinds) { m_kinds->button(int(kinds))->setChecked(true); }
void ExportDialog::setFormat(Exporter::Format format) { m_format->button(int(format))->setChecked(true); }
// Fills the fields only; the scope stays as it is, so setScope(Scope::Month) is needed as well for
// the month to count.
void ExportDialog::setMonth(int year, int month)
{
    m_year->setValue(year);
    m_month->setValue(month);
}

QString ExportDialog::scopeText() const
{
    switch (scope()) {
    case Scope::Shown: return QStringLiteral("当前列表");
    // The month has no leading zero: 2024 and 3 give "2024年3月".
    case Scope::Month: return QStringLiteral("%1年%2月").arg(year()).arg(month());
    case Scope::Year: return QStringLiteral("%1年").arg(year());
    case Scope::All: return QStringLiteral("全部");
    }
    // Reached only for a value that is none of the four scopes, such as -1 from a group without a
    // checked button.
    return {};
}

QString ExportDialog::defaultFileName() const { return Exporter::defaultFileName(kinds(), scopeText(), format()); }
