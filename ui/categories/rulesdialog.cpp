/*
 * Shows and edits the ordered import rules, keeping the ledger's list as the one that counts. The
 * buttons, the keys and the form write through ImportRules, and reload() then rebuilds the table
 * from what is read back; the connection's signals lead to the same reload(). Row r of the table
 * is m_rules[r], so a row number serves for both, while the selection is carried over a reload by
 * rule id.
 */
#include "rulesdialog.h"

#include "store/sqlite/ledgerconnection.h"
#include "store/values/ledgererror.h"
#include "ui/common/errorreport.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

RulesDialog::RulesDialog(LedgerConnection *connection, QWidget *parent) : QDialog(parent), m_connection(connection)
{
    setWindowTitle(tr("导入规则"));
    setObjectName(QStringLiteral("rulesDialog"));
    auto *intro = new QLabel(tr("导入账单时，每一行的项目按这些规则给出：从上往下，第一条相符的规则生效。"), this);
    intro->setWordWrap(true);
    m_table = new QTableWidget(0, 3, this);
    m_table->setHorizontalHeaderLabels({tr("看哪一列"), tr("条件"), tr("记为")});
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->setVisible(false);
    // The table has the focus when its keys are pressed and would use the arrows itself, so the
    // dialog looks at them first in eventFilter().
    m_table->installEventFilter(this);
    m_table->setAccessibleName(tr("导入规则"));

    auto *up = new QPushButton(tr("上移(&U)"), this);
    auto *down = new QPushButton(tr("下移(&N)"), this);
    auto *remove = new QPushButton(tr("删除(&D)"), this);
    connect(up, &QPushButton::clicked, this, [this] { moveChosen(-1); });
    connect(down, &QPushButton::clicked, this, [this] { moveChosen(+1); });
    connect(remove, &QPushButton::clicked, this, &RulesDialog::removeChosen);
    auto *side = new QVBoxLayout;
    side->addWidget(up);
    side->addWidget(down);
    side->addWidget(remove);
    side->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(m_table, 1);
    top->addLayout(side);

    auto *form = new QGroupBox(tr("新规则"), this);
    m_field = new QComboBox(form);
    // The enum value travels as the entry's data and addFromForm() casts it back, so the order and
    // wording of the entries can change freely.
    for (auto f : {ImportRule::Field::Counterparty, ImportRule::Field::Goods, ImportRule::Field::Category})
        m_field->addItem(ImportRule::fieldName(f), int(f));
    m_field->setAccessibleName(tr("看哪一列"));
    m_match = new QComboBox(form);
    for (auto m : {ImportRule::Match::Contains, ImportRule::Match::Equals, ImportRule::Match::BeginsWith})
        m_match->addItem(ImportRule::matchName(m), int(m));
    m_match->setAccessibleName(tr("条件"));
    m_pattern = new QLineEdit(form);
    m_pattern->setPlaceholderText(tr("文字，如 美团"));
    m_pattern->setAccessibleName(tr("文字"));
    m_item = new QLineEdit(form);
    m_item->setPlaceholderText(tr("项目，如 外卖"));
    m_item->setAccessibleName(tr("记为"));
    auto *add = new QPushButton(tr("添加(&A)"), form);
    connect(add, &QPushButton::clicked, this, &RulesDialog::addFromForm);
    auto *formRow = new QHBoxLayout(form);
    formRow->addWidget(m_field);
    formRow->addWidget(m_match);
    formRow->addWidget(m_pattern, 1);
    formRow->addWidget(new QLabel(tr("→"), form));
    formRow->addWidget(m_item, 1);
    formRow->addWidget(add);

    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->button(QDialogButtonBox::Close)->setText(tr("关闭"));
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(top, 1);
    layout->addWidget(form);
    layout->addWidget(close);
    resize(640, 420);
    connect(connection, &LedgerConnection::changed, this, &RulesDialog::reload);
    connect(connection, &LedgerConnection::changedElsewhere, this, &RulesDialog::reload);
    reload();
}

void RulesDialog::reload()
{
    // Taken before m_rules is replaced, because chosenId() looks the row up in the old list. If
    // the read fails, the old list and the old table both stay and still match.
    const qint64 was = chosenId();
    try {
        m_rules = ImportRules(*m_connection).list();
    } catch (const LedgerError &e) {
        ErrorReport::show(e.message(), e.detail());
        return;
    }
    m_table->setRowCount(int(m_rules.size()));
    for (int r = 0; r < m_rules.size(); ++r) {
        const ImportRule &rule = m_rules[r];
        m_table->setItem(r, 0, new QTableWidgetItem(ImportRule::fieldName(rule.field)));
        m_table->setItem(r, 1, new QTableWidgetItem(ImportRule::matchName(rule.match) + tr("“%1”").arg(rule.pattern)));
        m_table->setItem(r, 2, new QTableWidgetItem(rule.item));
        if (rule.id == was)
            m_table->selectRow(r);
    }
    m_table->resizeColumnToContents(0);
}

// The id of the selected rule, or 0 for none, which callers test as false. Qt keeps the current
// cell apart from the selection, so a current row alone is not enough: it must be selected too, or
// a key could change a rule that is not highlighted.
qint64 RulesDialog::chosenId() const
{
    const int row = m_table->currentRow();
    return row >= 0 && row < m_rules.size() && m_table->selectionModel()->isRowSelected(row, {}) ? m_rules[row].id : 0;
}

void RulesDialog::addFromForm()
{
    ImportRule rule;
    rule.field = ImportRule::Field(m_field->currentData().toInt());
    rule.match = ImportRule::Match(m_match->currentData().toInt());
    rule.pattern = m_pattern->text();
    rule.item = m_item->text();
    try {
        ImportRules(*m_connection).add(rule);
    } catch (const LedgerError &e) {
        // Leaves before the fields are cleared, so the refused texts stay in the form to be
        // corrected.
        ErrorReport::show(e.message(), e.detail());
        return;
    }
    m_pattern->clear();
    m_item->clear();
    reload();
    // Counts on add() having put the new rule at the end of the list.
    m_table->selectRow(m_table->rowCount() - 1);
}

// Moves the selected rule by `by` rows and does nothing past either end: with three rules and row
// 2 selected, +1 gives 3 and returns, -1 moves it to row 1. As reload() selects by id, the same
// rule stays chosen and repeated presses carry it further.
void RulesDialog::moveChosen(int by)
{
    const int row = m_table->currentRow();
    const qint64 id = chosenId();
    if (!id || row + by < 0 || row + by >= m_rules.size())
        return;
    try {
        ImportRules(*m_connection).move(id, row + by);
    } catch (const LedgerError &e) {
        ErrorReport::show(e.message(), e.detail());
    }
    // Also after a failure, so that the table shows what the ledger holds.
    reload();
}

void RulesDialog::removeChosen()
{
    const qint64 id = chosenId();
    if (!id)
        return;
    // Remembered before the reload, since the removed rule's id can no longer be found after it.
    const int row = m_table->currentRow();
    try {
        ImportRules(*m_connection).remove(id);
    } catch (const LedgerError &e) {
        ErrorReport::show(e.message(), e.detail());
    }
    reload();
    // Selects the rule that moved up into the gap, or the new last one: removing row 3 of four
    // leaves three rows, and min(3, 2) selects row 2. Delete can so be pressed again and again.
    if (m_table->rowCount() > 0)
        m_table->selectRow(std::min(row, m_table->rowCount() - 1));
}

bool RulesDialog::eventFilter(QObject *object, QEvent *event)
{
    if (object == m_table && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Ctrl must be the sole modifier; other combinations go on to the table. Returning true
        // keeps the table from also moving its current cell, even when the rule is already at the
        // end.
        if (key->modifiers() == Qt::ControlModifier && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            moveChosen(key->key() == Qt::Key_Up ? -1 : +1);
            return true;
        }
        if (key->key() == Qt::Key_Delete) {
            removeChosen();
            return true;
        }
    }
    return QDialog::eventFilter(object, event);
}

// Relies on reload() filling all three cells of each row, as item() gives null for a cell never
// set.
QStringList RulesDialog::lines() const
{
    QStringList list;
    for (int r = 0; r < m_table->rowCount(); ++r)
        list << m_table->item(r, 0)->text() + u' ' + m_table->item(r, 1)->text() + QStringLiteral(" → ")
                    + m_table->item(r, 2)->text();
    return list;
}
