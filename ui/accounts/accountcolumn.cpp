/*
 * Supplies grid cells that are looked up in the AccountBook by each row's id, not read from the
 * dataset. Painting runs through text(), which turns the row into an entry id and fills two caches
 * on demand; editing runs through setText(), which writes to the book. Both caches are dropped
 * together when the book changes or the list is reset.
 */
#include "accountcolumn.h"

#include "store/accounts/accountbook.h"
#include "store/dataset/dataset.h"
#include "store/schema/ledgerschema.h"
#include "store/values/ledgererror.h"
#include "ui/common/errorreport.h"

AccountColumn::AccountColumn(Dataset *list, const QString &table, AccountBook *book, const LedgerSchema *schema,
                             QObject *parent)
    : GridOutsideColumn(parent), m_list(list), m_table(table), m_book(book), m_schema(schema)
{
    connect(book, &AccountBook::changed, this, &AccountColumn::forget);
    connect(list, &Dataset::reset, this, &AccountColumn::forget);
}

// The caches are emptied before the signal goes out, because a grid that reads cells in answer to
// it would otherwise get the old names.
void AccountColumn::forget()
{
    m_accountOf.clear();
    m_names.clear();
    emit valuesChanged();
}

QString AccountColumn::header() const { return tr("账户"); }

bool AccountColumn::shown() const { return m_schema && m_schema->available("accounts"); }

// Gives 0 for "no entry": a closed list, a row out of range, the row being inserted, a missing id
// field or a key that is not an integer. The callers test for 0 and leave such rows blank and
// read-only.
qint64 AccountColumn::entryOf(int datasetRow) const
{
    if (!m_list->isActive() || datasetRow < 0 || datasetRow >= m_list->recordCount())
        return 0;
    // The row being added has no key until it is posted.
    if (m_list->state() == Dataset::State::Insert && datasetRow == m_list->currentRow())
        return 0;
    const int id = m_list->fieldIndex(QStringLiteral("id"));
    const CellView key = id < 0 ? CellView() : m_list->cell(datasetRow, id);
    return key.type == CellView::Integer ? key.integer() : 0;
}

QString AccountColumn::text(int datasetRow) const
{
    if (!shown())
        return QString();
    const qint64 entry = entryOf(datasetRow);
    if (!entry)
        return QString();
    try {
        // Closed accounts are included, so entries already in one still show its name. With 30 new
        // rows to paint, the names are read once and accountOf() is called 30 times; painting the
        // same rows again reads nothing.
        if (m_names.isEmpty())
            for (const AccountBook::Account &a : m_book->accounts())
                m_names.insert(a.id, a.name);
        auto found = m_accountOf.constFind(entry);
        if (found == m_accountOf.constEnd())
            found = m_accountOf.insert(entry, m_book->accountOf(m_table, entry));
        return m_names.value(*found);
    } catch (const LedgerError &) {
        // Read again once the ledger answers; the entry is unaffected.
        return QString();
    }
}

bool AccountColumn::editable(int datasetRow) const { return shown() && entryOf(datasetRow) != 0; }

QStringList AccountColumn::choices() const
{
    // Stays empty when the accounts cannot be read, so the cell merely offers no completion.
    QStringList names;
    try {
        for (const AccountBook::Account &a : m_book->accounts())
            if (!a.closed)
                names << a.name;
    } catch (const LedgerError &) {
    }
    return names;
}

// True only when the entry was really moved. An unknown name throws inside the guard and leaves
// the flag false, as does a failing setAccount(), since the flag is set after it.
bool AccountColumn::setText(int datasetRow, const QString &typed)
{
    const qint64 entry = entryOf(datasetRow);
    if (!entry)
        return false;
    bool changed = false;
    ErrorReport::guard([&] {
        const QString name = typed.trimmed();
        const auto account = m_book->accountNamed(name);
        if (!account)
            throw LedgerError(
                LedgerError::Kind::BadValue,
                tr("没有名为“%1”的账户。请从列表中选择，或在“编辑 → 账户 → 账户管理…”中添加。").arg(name));
        // Retyping the same account must not write, or it would add an empty step to the history.
        // This return leaves the lambda only.
        if (m_book->accountOf(m_table, entry) == account->id)
            return;
        m_book->setAccount(m_table, {entry}, account->id);
        changed = true;
    });
    return changed;
}
