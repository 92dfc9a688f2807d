/*
 * Keeps a combo box in step with the list's current entry and sends the user's choice to the
 * AccountBook. showCurrent() refills the box whenever the row, the list or the book changes;
 * choose() handles the way back. A posted entry is written at once, but one being inserted has no
 * id yet, so its choice is parked in m_pending until the list reports the post. m_filling keeps
 * the two directions apart.
 */
#include "accountfield.h"

#include "accountcolumn.h"

#include "store/accounts/accountbook.h"
#include "store/dataset/dataset.h"
#include "store/schema/ledgerschema.h"
#include "store/values/ledgererror.h"
#include "ui/common/errorreport.h"
#include "ui/grid/dbgrid.h"
#include "ui/pages/ledgerpage.h"

#include <QComboBox>
#include <QCompleter>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

AccountField::AccountField(LedgerPage *page, Dataset *list, const QString &table, AccountBook *book,
                           const LedgerSchema *schema)
    : QObject(page), m_list(list), m_table(table), m_book(book), m_schema(schema)
{
    QGroupBox *box = page->entryBox();
    m_label = new QLabel(tr("账户:"), box);
    m_label->setObjectName(QStringLiteral("accountLabel"));
    m_label->setGeometry(232, 24, 40, 13);
    m_field = new QComboBox(box);
    m_field->setObjectName(QStringLiteral("accountField"));
    m_field->setEditable(true);
    // By default an editable combo box adds unknown text as a new item on Enter. That item would
    // have no account id, yet choose() would find it and accept it.
    m_field->setInsertPolicy(QComboBox::NoInsert);
    m_field->setGeometry(272, 20, 161, 21);
    m_field->setAccessibleName(tr("账户"));
    m_label->setBuddy(m_field);
    m_field->completer()->setCompletionMode(QCompleter::PopupCompletion);
    m_field->completer()->setFilterMode(Qt::MatchContains);
    m_field->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    connect(m_field, &QComboBox::activated, this, &AccountField::choose);
    // Picking an item and then leaving the field calls choose() twice. The second call finds the
    // account already set and writes nothing.
    connect(m_field->lineEdit(), &QLineEdit::editingFinished, this, &AccountField::choose);
    connect(list, &Dataset::currentChanged, this, &AccountField::showCurrent);
    connect(list, &Dataset::reset, this, &AccountField::showCurrent);
    connect(book, &AccountBook::changed, this, &AccountField::showCurrent);
    // Each insert starts without a choice, so an account picked for an earlier new entry is not
    // carried into this one.
    connect(list, &Dataset::stateChanged, this, [this](Dataset::State state) {
        if (state == Dataset::State::Insert) {
            m_pending = 0;
            showCurrent();
        }
    });
    connect(list, &Dataset::posted, this, [this] {
        if (!m_pending)
            return;
        const qint64 account = m_pending;
        // Cleared before the write, because showCurrent() prefers m_pending and may run while the
        // book is being changed.
        m_pending = 0;
        // Needs the list to have left the Insert state with the new row current; currentEntry()
        // gives 0 during an insert, and then nothing is written.
        const qint64 entry = currentEntry();
        if (entry)
            ErrorReport::guard([&] { m_book->setAccount(m_table, {entry}, account); });
    });
    // The grid's column of the same values, after the list's own columns.
    m_column = new AccountColumn(list, table, book, schema, this);
    if (DbGrid *grid = page->grid())
        grid->addOutsideColumn(m_column, 120);
    showCurrent();
}

qint64 AccountField::currentEntry() const
{
    if (!m_list->isActive() || m_list->currentRow() < 0 || m_list->state() == Dataset::State::Insert)
        return 0;
    const int id = m_list->fieldIndex(QStringLiteral("id"));
    return id < 0 ? 0 : m_list->value(m_list->currentRow(), id).toLongLong();
}

void AccountField::showCurrent()
{
    const bool inUse = m_schema && m_schema->available("accounts");
    m_label->setVisible(inUse);
    m_field->setVisible(inUse);
    if (!inUse)
        return;
    // While this is set choose() returns at once, so a signal raised by the refill is not taken
    // for the user's choice.
    m_filling = true;
    try {
        // Read before the box is cleared, so a failed read leaves the old items in place.
        const QList<AccountBook::Account> accounts = m_book->accounts();
        m_field->clear();
        for (const AccountBook::Account &a : accounts)
            if (!a.closed)
                m_field->addItem(a.name, a.id);
        const qint64 entry = currentEntry();
        // In an insert with no choice made, currentEntry() is 0 and the default account is shown.
        qint64 shown = m_pending ? m_pending : entry ? m_book->accountOf(m_table, entry) : m_book->defaultAccount().id;
        // Closed accounts were left out above, so the one this entry belongs to is added back with
        // a suffix. Without it findData() would give -1 and the box would be blank.
        if (const auto a = m_book->account(shown); a && a->closed)
            m_field->addItem(tr("%1（已停用）").arg(a->name), a->id);
        m_field->setCurrentIndex(m_field->findData(shown));
    } catch (const LedgerError &) {
        // Shown again at the next change; the entry is unaffected.
    }
    // Stands after the catch so that a LedgerError cannot leave the flag set, which would make
    // choose() ignore the user.
    m_filling = false;
}

void AccountField::choose()
{
    if (m_filling)
        return;
    const QString typed = m_field->currentText().trimmed();
    // Compares the whole item text, suffix included, so leaving the field on a closed account
    // finds that same item again.
    int index = m_field->findText(typed);
    if (index < 0) {
        ErrorReport::show(tr("没有名为“%1”的账户。请从列表中选择，或在“编辑 → 账户 → 账户管理…”中添加。").arg(typed));
        // Puts the valid account back in place of the rejected text.
        showCurrent();
        return;
    }
    const qint64 account = m_field->itemData(index).toLongLong();
    if (m_list->state() == Dataset::State::Insert) {
        m_pending = account;
        return;
    }
    const qint64 entry = currentEntry();
    if (!entry)
        return;
    ErrorReport::guard([&] {
        // Skips the write when nothing changes, which spares the history an empty step.
        if (m_book->accountOf(m_table, entry) != account)
            m_book->setAccount(m_table, {entry}, account);
    });
}
