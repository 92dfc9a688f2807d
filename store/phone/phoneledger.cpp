/*
 * Adds, takes back and lists the entries made by phones, and answers their questions about totals,
 * categories, accounts and items. Writes go through m_writer and readings through m_reader, apart
 * from the window's own lists, into which follow() brings a changed row afterwards. The methods
 * share these two datasets, so each sets up its own query and cannot count on what an earlier one
 * left. A month's total comes from the window list's sums if it has them, then from m_totals, and
 * last from a statement whose result is kept for the next request.
 */
#include "phoneledger.h"

#include "store/accounts/accountbook.h"
#include "store/categories/categories.h"
#include "store/dataset/dataset.h"
#include "store/dataset/monthsums.h"
#include "store/schema/ledgerschema.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/statements.h"
#include "store/values/fieldkind.h"
#include "store/values/ledgererror.h"
#include "store/values/money.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

// The columns of each table, in the order the page has them.
struct Columns {
    const char *table;
    QString amount, date, item, remark;
};

const Columns &columnsOf(PhoneLedger::Kind kind)
{
    // Built at the first call and kept for the life of the program, so the references returned
    // here stay good.
    static const Columns income{"gain", QStringLiteral("本次进帐"), QStringLiteral("进帐时间"),
                                QStringLiteral("进帐人"), QStringLiteral("备注")};
    static const Columns expense{"expen", QStringLiteral("消费金额"), QStringLiteral("消费日期"),
                                 QStringLiteral("消费者"), QStringLiteral("备注")};
    return kind == PhoneLedger::Kind::Income ? income : expense;
}

void setKinds(Dataset &list, const Columns &c)
{
    list.setFieldKind(c.amount, FieldKind::Amount);
    list.setFieldKind(c.date, FieldKind::Date);
    list.setFieldKind(c.item, FieldKind::Text);
    list.setFieldKind(c.remark, FieldKind::Memo);
}

// The label of a phone's step: the entry as the history names one, after
// the phone.
QString stepLabel(const QString &phoneName, const QString &verb, const QString &date, const QString &item,
                  const QString &amount)
{
    QStringList parts{date, item, amount};
    // Empty parts go before joining, so an entry without an item has one blank between date and
    // amount instead of two.
    parts.removeAll(QString());
    // The three texts are put in by one arg() call, so a phone name that itself contains "%2" is
    // shown as it is and not filled in.
    return QStringLiteral("手机“%1”%2 %3").arg(phoneName, verb, parts.join(u' '));
}

} // namespace

PhoneLedger::PhoneLedger(LedgerConnection *connection, Dataset *incomeList, Dataset *expenseList, QObject *parent)
    : QObject(parent), m_connection(connection), m_incomeList(incomeList), m_expenseList(expenseList),
      m_writer(std::make_unique<Dataset>(connection)), m_reader(std::make_unique<Dataset>(connection))
{
    // Any change but the entry being added here (which addToTotals() adds
    // in) makes the totals of its table be read again; so does what
    // another program did, and a server connection made again (what
    // changed meanwhile was not told).
    connect(connection, &LedgerConnection::changeAnnounced, this, [this](const QStringList &tables) {
        // m_writing names a table only while add() posts to it; at other times it is empty and no
        // table is passed over.
        for (const QString &table : tables)
            if (table != m_writing)
                m_totals.forget(table);
    });
    // These changes did not come from add(), so the table named by m_writing is not spared here.
    const auto forget = [this](const QStringList &tables) {
        for (const QString &table : tables)
            m_totals.forget(table);
    };
    connect(connection, &LedgerConnection::rewritten, this, forget);
    connect(connection, &LedgerConnection::changedElsewhere, this, forget);
    connect(connection, &LedgerConnection::serverReconnected, this, [this] { m_totals.forgetAll(); });
}

PhoneLedger::~PhoneLedger() = default;

void PhoneLedger::useParts(const LedgerSchema *schema, AccountBook *accounts)
{
    m_schema = schema;
    m_accounts = accounts;
}

// Without a schema there are neither categories nor accounts; accounts need the account book as
// well. The methods below then give empty lists or 0, and add() refuses such a choice.
bool PhoneLedger::hasCategories() const { return m_schema && m_schema->available("categories"); }

bool PhoneLedger::hasAccounts() const { return m_schema && m_accounts && m_schema->available("accounts"); }

namespace {
Categories::Kind categoriesKind(PhoneLedger::Kind kind)
{
    return kind == PhoneLedger::Kind::Income ? Categories::Kind::Income : Categories::Kind::Expense;
}
} // namespace

QList<PhoneLedger::Choice> PhoneLedger::categories(Kind kind)
{
    QList<Choice> found;
    if (!hasCategories())
        return found;
    const QList<Category> all = Categories(*m_connection).list(categoriesKind(kind));
    for (const Category &c : all)
        found << Choice{c.id, Categories::pathOf(all, c.id)};
    return found;
}

QHash<QString, qint64> PhoneLedger::filings(Kind kind)
{
    return hasCategories() ? Categories(*m_connection).filings(categoriesKind(kind)) : QHash<QString, qint64>();
}

QList<PhoneLedger::Choice> PhoneLedger::openAccounts()
{
    QList<Choice> found;
    if (!hasAccounts())
        return found;
    // Closed accounts are not offered, since add() refuses an entry for one.
    for (const AccountBook::Account &a : m_accounts->accounts())
        if (!a.closed)
            found << Choice{a.id, a.name};
    return found;
}

qint64 PhoneLedger::defaultAccount() { return hasAccounts() ? m_accounts->defaultAccount().id : 0; }

QString PhoneLedger::ledgerName() const { return m_connection->databaseName(); }

QString PhoneLedger::tableOf(Kind kind) { return QString::fromLatin1(columnsOf(kind).table); }

// Leaves the list open on the row with this key, or with no rows when there is none. The key is
// bound as a parameter, but a table name cannot be, so it becomes part of the SQL text and has to
// be one of the ledger's own table names.
void PhoneLedger::openRow(Dataset &list, const QString &table, qint64 key)
{
    list.close();
    list.clearSql();
    list.addSql(QStringLiteral("select * from %1 where id = :k").arg(table));
    list.setParameter(QStringLiteral("k"), QString::number(key));
    list.open();
}

PhoneEntryRef PhoneLedger::add(Kind kind, const QString &phoneName, const QString &amount, const QString &date,
                               const QString &item, const QString &remark, std::optional<qint64> category,
                               std::optional<qint64> account)
{
    const Columns &c = columnsOf(kind);
    // These checks come before the writer is touched, so a refusal here leaves no insert to
    // cancel.
    if (category && !hasCategories())
        throw LedgerError(LedgerError::Kind::BadValue, QStringLiteral("这个账本还没有分类，请不选分类再保存。"));
    if (account && !hasAccounts())
        throw LedgerError(LedgerError::Kind::BadValue, QStringLiteral("这个账本还没有账户，请不选账户再保存。"));
    // A category is filed under the item's text, so without an item there is nothing to file.
    if (category && item.isEmpty())
        throw LedgerError(LedgerError::Kind::BadValue, QStringLiteral("选了分类，请再填写项目。"));
    if (amount.trimmed().isEmpty())
        throw LedgerError(LedgerError::Kind::BadValue, QStringLiteral("请填写金额。"));
    if (date.trimmed().isEmpty())
        throw LedgerError(LedgerError::Kind::BadValue, QStringLiteral("请填写日期。"));
    Dataset &list = *m_writer;
    setKinds(list, c);
    // An empty list of the table: the insert needs its fields, not its rows.
    openRow(list, tableOf(kind), -1);
    list.insert();
    const QString texts[] = {amount.trimmed(), date.trimmed(), item, remark};
    const QString names[] = {c.amount, c.date, c.item, c.remark};
    const QString titles[] = {QStringLiteral("金额"), QStringLiteral("日期"), QStringLiteral("项目"),
                              QStringLiteral("备注")};
    // Each text is set and checked in turn, so the first refused field ends the insert and its
    // title leads the message, as in "金额：" followed by the reason.
    for (int i = 0; i < 4; ++i) {
        const int field = list.fieldIndex(names[i]);
        if (field < 0)
            throw LedgerError(LedgerError::Kind::MissingColumn, QStringLiteral("账本中缺少“%1”一栏。").arg(names[i]));
        list.setFieldText(field, texts[i]);
        if (const QString refusal = list.refusal(field); !refusal.isEmpty()) {
            list.cancel();
            throw LedgerError(LedgerError::Kind::BadValue, titles[i] + QStringLiteral("：") + refusal);
        }
    }
    const int amountField = list.fieldIndex(c.amount);
    const int dateField = list.fieldIndex(c.date);
    // Date and amount are read back from the list, so the label has them as the list took them and
    // not as they were typed.
    list.labelNextWrite(stepLabel(phoneName, QStringLiteral("添加"), list.text(list.currentRow(), dateField), item,
                                  list.text(list.currentRow(), amountField)));
    const QString table = tableOf(kind);
    bool filed = false;
    // What belongs to the entry is written in the same insert. The callback is given the new row's
    // key, which the account record needs and which is not known before the row exists.
    if (category || account)
        list.alsoInNextInsert([&, table](qint64 key) {
            if (account) {
                // Looked up again inside the write: another computer of a
                // shared ledger may have closed it meanwhile.
                const std::optional<AccountBook::Account> a = m_accounts->account(*account);
                if (!a || a->closed)
                    throw LedgerError(LedgerError::Kind::BadValue,
                                      QStringLiteral("这个账户已不在或已关闭，没有保存。请重新选择账户。"));
                // One row of one table: an income entry with key 57 for account 3 is passed as
                // gain, 57, 3.
                m_accounts->recordImport({{table, {{key, *account}}}}, {});
            }
            if (category) {
                // The item's text is filed, not this row, so the category holds for the item and
                // not for one entry alone.
                Categories(*m_connection).fileInStep(categoriesKind(kind), item, *category);
                filed = true;
            }
        });
    // Set for the length of the post only, and cleared on success and on failure alike: left
    // standing, it would let later changes to this table pass without its totals being forgotten.
    m_writing = table;
    try {
        list.post();
    } catch (...) {
        m_writing.clear();
        // Announcements for this table were passed over during the post, so after a failure its
        // totals are dropped and read afresh.
        m_totals.forget(tableOf(kind));
        list.cancel();
        throw;
    }
    m_writing.clear();
    // The new key has to be taken before close(), while the inserted row is still the current one.
    const PhoneEntryRef entry{ledgerName(), tableOf(kind), list.cell(list.currentRow(), list.keyField()).integer()};
    list.close();
    // The callback wrote to this table beside the entry's own, so its change is announced here,
    // once the post has succeeded.
    if (account)
        m_connection->announceChange({QStringLiteral("entry_account")});
    if (filed)
        Categories(*m_connection).announceFiling();
    // Totals and window list are brought up to date before the signal, so a receiver that asks for
    // them in its slot finds the entry counted.
    addToTotals(entry.table, entry.key);
    follow(entry.table, entry.key);
    emit changed(entry);
    return entry;
}

void PhoneLedger::takeBack(const PhoneEntryRef &entry, const QString &phoneName)
{
    const Kind kind = entry.table == QLatin1String("gain") ? Kind::Income : Kind::Expense;
    const Columns &c = columnsOf(kind);
    Dataset &list = *m_writer;
    setKinds(list, c);
    openRow(list, entry.table, entry.key);
    // A key means something in its own ledger only: entry 57 of another ledger must not remove row
    // 57 of this one. A row that is already gone ends in the same error.
    if (entry.ledger != ledgerName() || list.recordCount() == 0) {
        list.close();
        throw LedgerError(LedgerError::Kind::Conflict, QStringLiteral("这笔记录已在电脑上被删除，无须撤回。"));
    }
    // The label is made before the removal, while the row's texts can still be read.
    list.labelNextWrite(stepLabel(phoneName, QStringLiteral("撤回"), list.text(0, list.fieldIndex(c.date)),
                                  list.text(0, list.fieldIndex(c.item)), list.text(0, list.fieldIndex(c.amount))));
    // m_writing is empty here, so when the table's change is announced its totals are forgotten;
    // the amount is not subtracted from them.
    list.remove();
    list.close();
    follow(entry.table, entry.key);
    emit changed(entry);
}

bool PhoneLedger::exists(const PhoneEntryRef &entry)
{
    // Without this check a row of the open ledger that happens to have the same key would be taken
    // for the entry.
    if (entry.ledger != ledgerName())
        return false;
    openRow(*m_reader, entry.table, entry.key);
    const bool there = m_reader->recordCount() > 0;
    m_reader->close();
    return there;
}

QList<PhoneLedger::Entry> PhoneLedger::entries(const QList<PhoneEntryRef> &refs, int year, int month)
{
    QList<Entry> found;
    for (const Kind kind : {Kind::Income, Kind::Expense}) {
        const QString table = tableOf(kind);
        QHash<qint64, int> order; // key -> place in refs, the newest last
        // Entries of other ledgers and of the other table are left out, and a key that comes twice
        // is asked for once.
        for (int i = 0; i < refs.size(); ++i)
            if (refs[i].ledger == ledgerName() && refs[i].table == table)
                order.insert(refs[i].key, i);
        // With no keys the condition would be an empty "in ()", so the table is not queried at
        // all.
        if (order.isEmpty())
            continue;
        const Columns &c = columnsOf(kind);
        Dataset &list = *m_reader;
        setKinds(list, c);
        // By their keys, which the table's primary key finds at once: a
        // month's statement would read the whole table for each request.
        QStringList names;
        list.close();
        list.clearSql();
        int n = 0;
        // Three keys make ":k0,:k1,:k2" with three parameters; the keys themselves do not enter
        // the SQL text.
        for (auto k = order.constBegin(); k != order.constEnd(); ++k, ++n) {
            names << QStringLiteral(":k%1").arg(n);
            list.setParameter(QStringLiteral("k%1").arg(n), QString::number(k.key()));
        }
        list.addSql(QStringLiteral("select * from %1 where id in (%2)").arg(table, names.join(u',')));
        list.open();
        const int fields[] = {list.fieldIndex(c.amount), list.fieldIndex(c.date), list.fieldIndex(c.item),
                              list.fieldIndex(c.remark)};
        for (int row = 0; row < list.recordCount(); ++row) {
            const CellView key = list.cell(row, list.keyField());
            const QString date = list.text(row, fields[1]);
            // The first ten characters are the date, as in "2024-05-03", and a time after them is
            // ignored. A text that is no date gives an invalid QDate, whose year and month are 0,
            // so the row is passed over.
            const QDate day = QDate::fromString(date.left(10), Qt::ISODate);
            if (key.type != CellView::Integer || day.year() != year || day.month() != month)
                continue;
            found << Entry{kind,
                           key.integer(),
                           list.text(row, fields[0]),
                           date,
                           list.text(row, fields[2]),
                           list.text(row, fields[3])};
        }
        list.close();
    }
    // Newest first: ISO dates sort as text in the order of time, and within a date the higher key
    // goes first. Incomes and expenses have keys of their own, so both may be equal; the stable
    // sort then leaves the income before the expense.
    std::stable_sort(found.begin(), found.end(),
                     [](const Entry &a, const Entry &b) { return a.date != b.date ? a.date > b.date : a.key > b.key; });
    return found;
}

QString PhoneLedger::monthTotal(Kind kind, int year, int month)
{
    // Kept totals are keyed by table and month, not by ledger, so those of the ledger open before
    // would pass for this one's.
    if (m_totalsLedger != ledgerName()) {
        m_totals.forgetAll();
        m_totalsLedger = ledgerName();
    }
    // The window's list of the whole table keeps the same sums entry by
    // entry, exactly as the statements give them: while they are sure to
    // be the table's they answer without any reading.
    if (Dataset *window = kind == Kind::Income ? m_incomeList.data() : m_expenseList.data())
        if (const MonthSums *kept = window->monthSums()) {
            const QVariant total = kept->month(year, month).value();
            // A month without an amount is shown as "0", the same as on the path through the
            // statement below.
            if (total.isNull())
                return QStringLiteral("0");
            const std::optional<std::int64_t> units = Money::unitsOf(total);
            return units ? Money::toText(*units) : total.toString();
        }
    const QString table = tableOf(kind);
    // The outer optional tells whether the total is known, the inner one whether the month has an
    // amount; only an empty outer one leads to a reading.
    std::optional<std::optional<std::int64_t>> units = m_totals.find(table, year, month);
    if (!units) {
        Dataset &list = *m_reader;
        const QString y = QString::number(year), m = QString::number(month);
        list.setFieldKind(QStringLiteral("l1"), FieldKind::Amount);
        list.setFieldKind(QStringLiteral("l2"), FieldKind::Amount);
        // The two statements name their parameters differently: year and month are a and b for
        // income, c and d for expenses.
        if (kind == Kind::Income)
            list.run(Statement::IncomeTotalOfMonth, {{QStringLiteral("a"), y}, {QStringLiteral("b"), m}});
        else
            list.run(Statement::ExpenseTotalOfMonth, {{QStringLiteral("c"), y}, {QStringLiteral("d"), m}});
        // Both are copied before close(): the stored value to be counted in units, the shown text
        // for a value that cannot be.
        const QVariant stored = list.recordCount() > 0 ? list.cell(0, 0).toVariant() : QVariant();
        const QString shown = list.recordCount() > 0 ? list.text(0, 0) : QString();
        list.close();
        // What the statement gives is a sum of whole units; anything else
        // is shown as it came and not kept.
        const std::optional<std::int64_t> total = Money::unitsOf(stored);
        // A null sum passes this check and is kept as nullopt, so a month without amounts is not
        // read again at each request.
        if (!total && !stored.isNull())
            return shown.isEmpty() ? QStringLiteral("0") : shown;
        m_totals.keep(table, year, month, total);
        units = total;
    }
    return *units ? Money::toText(**units) : QStringLiteral("0");
}

// Adds a saved entry to its month's kept total. The row is read back from the table instead of
// using what the phone sent; for a month that is not kept, MonthTotals::add() does nothing.
void PhoneLedger::addToTotals(const QString &table, qint64 key)
{
    const Columns &c = columnsOf(table == QLatin1String("gain") ? Kind::Income : Kind::Expense);
    Dataset &list = *m_reader;
    try {
        list.close();
        list.clearSql();
        // The entry's month and amount as the statements read them: the
        // same year(), month() and sum() over this one row.
        list.addSql(QStringLiteral("select year(%2) as y, month(%2) as m, sum(%3) as l1 from %1 where id = :k "
                                   "group by year(%2), month(%2)")
                        .arg(table, c.date, c.amount));
        list.setParameter(QStringLiteral("k"), QString::number(key));
        list.setFieldKind(QStringLiteral("l1"), FieldKind::Amount);
        list.open();
        for (int row = 0; row < list.recordCount(); ++row) {
            const QVariant year = list.value(row, 0), month = list.value(row, 1),
                           amount = list.cell(row, 2).toVariant();
            // A row without a readable month belongs to no month's total, and a null amount adds
            // nothing to one.
            if (year.isNull() || month.isNull() || amount.isNull())
                continue;
            // An amount that is not a whole number of units cannot be added exactly, so the
            // table's totals are dropped instead.
            if (const std::optional<std::int64_t> units = Money::unitsOf(amount))
                m_totals.add(table, year.toInt(), month.toInt(), *units);
            else
                m_totals.forget(table);
        }
        list.close();
    } catch (const LedgerError &) {
        // The entry is saved; the totals are read again instead.
        list.close();
        m_totals.forget(table);
    }
}

QStringList PhoneLedger::items(Kind kind, int limit)
{
    // The most used items come first, equal counts in the order of their text, and only the first
    // `limit` are read. An item used 12 times thus stands before one used 5 times.
    const Columns &c = columnsOf(kind);
    Dataset &list = *m_reader;
    list.close();
    list.clearSql();
    // Plain SQL both back ends read alike; the item is data, never part of the text.
    list.addSql(QStringLiteral("select %1 as item, count(*) as uses from %2 where %1 is not null and %1 <> '' "
                               "group by %1 order by count(*) desc, %1 limit %3")
                    .arg(c.item, tableOf(kind))
                    .arg(limit));
    list.open();
    QStringList found;
    for (int row = 0; row < list.recordCount(); ++row)
        found << list.value(row, 0).toString();
    list.close();
    return found;
}

void PhoneLedger::follow(const QString &table, qint64 key)
{
    // Brings one added or removed row into the window's list without reading the whole list again.
    // A list that is gone or not open has nothing to update.
    Dataset *list = table == QLatin1String("gain") ? m_incomeList.data() : m_expenseList.data();
    if (!list || !list->isActive())
        return;
    // The entry is saved whatever the list makes of it; a list that cannot
    // read it now takes it at its next reading.
    try {
        // True means the row was taken in; false leads to the waiting below.
        if (list->refreshRows({key}))
            return;
    } catch (const LedgerError &) {
        return;
    }
    // An entry is being typed there: the row comes in once it is saved or
    // thrown away, so that nothing typed is lost.
    auto *once = new QObject(this);
    // The helper object is the connection's context, so deleting it ends the connection and the
    // wait happens once. As a child of this PhoneLedger it also goes when the ledger object does.
    connect(list, &Dataset::stateChanged, once, [list, key, once](Dataset::State state) {
        // A change to another state is not the end of the typing, so the wait goes on until the
        // list is back in Browse.
        if (state != Dataset::State::Browse)
            return;
        once->deleteLater();
        // Queued, so that the refresh runs after the list has finished its own change of state and
        // not in the middle of it. With the list as context, the call is dropped if the list is
        // deleted first.
        QMetaObject::invokeMethod(
            list,
            [list, key] {
                try {
                    // Looked at again, because the list may have been closed or a new edit begun
                    // between the signal and this call.
                    if (list->isActive() && !list->isEditing())
                        list->refreshRows({key});
                } catch (const LedgerError &) {
                }
            },
            Qt::QueuedConnection);
    });
}
