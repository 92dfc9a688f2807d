#include "accountbook.h"

#include "store/sqlite/ledgerbackend.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/ledgerhistory.h"
#include "store/sqlite/storeinternal.h"
#include "store/values/ledgererror.h"
#include "store/values/money.h"
#include "store/values/storedvalue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

namespace {

QString tr(const char *text) { return QCoreApplication::translate("AccountBook", text); }

LedgerError refusal(const QString &message) { return LedgerError(LedgerError::Kind::BadValue, message); }

QString text(const QVariant &v) { return v.isValid() ? v.toString() : QString(); }

qint64 whole(const QVariant &v) { return v.isValid() ? v.toLongLong() : 0; }

QString dateText(const QDate &d) { return d.isValid() ? d.toString(Qt::ISODate) : QString(); }

// The entry tables and their columns: amount, date, item, remark.
struct EntryTable {
    const char *table;
    const char *amount;
    const char *date;
    const char *item;
    const char *remark;
    int sign;
};
constexpr EntryTable EntryTables[] = {
    {"gain", "本次进帐", "进帐时间", "进帐人", "备注", 1},
    {"expen", "消费金额", "消费日期", "消费者", "备注", -1},
};

const EntryTable &entryTable(const QString &table)
{
    for (const EntryTable &t : EntryTables)
        if (table == QLatin1String(t.table))
            return t;
    throw LedgerError(LedgerError::Kind::BadValue, tr("没有这种记录。"));
}

AccountBook::Account accountFrom(const std::vector<QVariant> &row)
{
    AccountBook::Account a;
    a.id = whole(row[0]);
    a.name = text(row[1]);
    a.kind = text(row[2]);
    a.openingUnits = Money::unitsOf(row[3]).value_or(0);
    a.openingDate = AccountBook::dayOf(text(row[4]));
    a.closed = whole(row[5]) != 0;
    a.isDefault = whole(row[6]) != 0;
    return a;
}

const QString AccountColumns =
    QStringLiteral("SELECT id, name, kind, opening_balance, opening_date, closed, is_default FROM account");

QString money(__int128 units) { return Money::toText(units); }

// Every column of each of the part's tables, as the history keeps a row.
const QStringList AccountRow{"id", "name", "kind", "opening_balance", "opening_date", "closed", "is_default"};
const QStringList EntryAccountRow{"entry_table", "entry_id", "account"};
const QStringList TransferRow{"id", "from_account", "to_account", "amount", "date", "remark", "import_key"};
const QStringList PaymentRow{"payment", "account"};
const QStringList ReconciliationRow{"id", "account", "date", "balance", "made"};
const QStringList ReconciledRow{"entry_table", "entry_id", "reconciliation", "account", "amount", "date"};

// Writes rows of the part's tables in the step of the transaction under
// way, so that undo takes them back with it: each change is made by
// `write` and recorded with the row as it was and as it is.
class Recorded {
public:
    Recorded(LedgerBackend &backend, LedgerHistory &history) : b(backend), h(history) {}

    void change(const QString &table, const QStringList &columns, const QVariantMap &key,
                const std::function<void()> &write)
    {
        const auto before = h.ownRow(table, columns, key);
        write();
        h.recordRowChange(table, key, before, h.ownRow(table, columns, key));
    }
    // Runs an INSERT … RETURNING id and records the new row.
    qint64 insert(const QString &table, const QStringList &columns, const QString &sql,
                  const std::vector<QVariant> &values)
    {
        const qint64 id = whole(b.run(sql, values).front().front());
        const QVariantMap key{{QStringLiteral("id"), id}};
        h.recordRowChange(table, key, std::nullopt, h.ownRow(table, columns, key));
        return id;
    }
    // Runs one statement on each row a query names (its key columns first).
    void eachRow(const QString &table, const QStringList &columns, const QStringList &keyColumns, const QString &select,
                 const std::vector<QVariant> &values, const QString &write,
                 const std::function<std::vector<QVariant>(const QVariantMap &key)> &writeValues)
    {
        for (const auto &row : b.run(select, values)) {
            QVariantMap key;
            for (int i = 0; i < keyColumns.size(); ++i)
                key.insert(keyColumns[i], row[std::size_t(i)]);
            change(table, columns, key, [&] { b.run(write, writeValues(key)); });
        }
    }

    LedgerBackend &b;
    LedgerHistory &h;
};

// The keys as a list for "IN (…)", a few hundred at a time: whole numbers
// this program holds, written as numbers.
QStringList keyLists(const QSet<qint64> &keys)
{
    QList<qint64> sorted(keys.begin(), keys.end());
    std::sort(sorted.begin(), sorted.end());
    QStringList lists;
    for (qsizetype i = 0; i < sorted.size(); i += 500) {
        QStringList part;
        for (qsizetype j = i; j < std::min(sorted.size(), i + 500); ++j)
            part << QString::number(sorted[j]);
        lists << part.join(QLatin1Char(','));
    }
    return lists;
}

// The rows of entry_account whose entry is gone, with their accounts: all
// of them, or those of the entries keyed in `among`.
QList<std::pair<QVariantMap, qint64>> orphanRows(LedgerBackend &b,
                                                 const std::optional<QHash<QString, QSet<qint64>>> &among)
{
    QList<std::pair<QVariantMap, qint64>> rows;
    for (const EntryTable &t : EntryTables) {
        const QString sql = QStringLiteral("SELECT ea.entry_id, ea.account FROM entry_account ea LEFT JOIN "
                                           "%1 e ON e.id = ea.entry_id WHERE ea.entry_table = '%1' AND "
                                           "e.id IS NULL")
                                .arg(QLatin1String(t.table));
        const QStringList lists = among ? keyLists(among->value(QLatin1String(t.table))) : QStringList{QString()};
        for (const QString &list : lists)
            for (const auto &row :
                 b.run(list.isEmpty() ? sql : sql + QStringLiteral(" AND ea.entry_id IN (%1)").arg(list)))
                rows.push_back({{{QStringLiteral("entry_table"), QLatin1String(t.table)},
                                 {QStringLiteral("entry_id"), whole(row[0])}},
                                whole(row[1])});
    }
    return rows;
}

// AccountBook::dayOf() of a stored date's bytes, without making a text of
// the common "YYYY-MM-DD".
QDate dayOfBytes(std::string_view bytes)
{
    const auto digits = [&](std::size_t from, std::size_t count, int &value) {
        value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (bytes[i] < '0' || bytes[i] > '9')
                return false;
            value = value * 10 + (bytes[i] - '0');
        }
        return true;
    };
    int year = 0, month = 0, day = 0;
    if (bytes.size() == 10 && bytes[4] == '-' && bytes[7] == '-' && digits(0, 4, year) && digits(5, 2, month)
        && digits(8, 2, day))
        return QDate(year, month, day);
    return AccountBook::dayOf(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
}

// The entries of a table (only those keyed in `keys` when given) as the
// balances count them: key, account (0: none named), date, amount.
void readEntries(LedgerBackend &b, const EntryTable &t, const QSet<qint64> *keys,
                 const std::function<void(qint64 id, qint64 account, const QDate &day, qint64 units)> &take)
{
    const QString sql = QStringLiteral("SELECT e.id, ea.account, e.%2, e.%3 FROM %1 e LEFT JOIN entry_account ea ON "
                                       "ea.entry_table = '%1' AND ea.entry_id = e.id")
                            .arg(QLatin1String(t.table), QString::fromUtf8(t.date), QString::fromUtf8(t.amount));
    const QStringList lists = keys ? keyLists(*keys) : QStringList{QString()};
    std::vector<LedgerBackend::Field> fields;
    RowStore rows;
    QByteArray scratch;
    for (const QString &list : lists) {
        if (keys && list.isEmpty())
            continue;
        rows = RowStore();
        b.read(list.isEmpty() ? sql + QStringLiteral(" ORDER BY e.id")
                              : sql + QStringLiteral(" WHERE e.id IN (%1) ORDER BY e.id").arg(list),
               {}, fields, rows);
        for (int r = 0, n = rows.rowCount(); r < n; ++r) {
            const CellView id = rows.cell(r, 0);
            if (id.type != CellView::Integer)
                continue;
            const CellView account = rows.cell(r, 1);
            const std::string_view date = StoredValue::text(rows.cell(r, 2), scratch);
            take(id.integer(), account.type == CellView::Integer ? account.integer() : 0, dayOfBytes(date),
                 StoredValue::unitsOf(rows.cell(r, 3)).value_or(0));
        }
    }
}

} // namespace

QStringList AccountBook::kinds()
{
    return {tr("现金"), tr("银行卡"), tr("信用卡"), tr("支付宝"), tr("微信零钱"), tr("理财"), tr("其他")};
}

AccountBook::AccountBook(LedgerConnection *connection, QObject *parent) : QObject(parent), m_connection(connection)
{
    for (const EntryTable &t : EntryTables)
        m_seenChanges.insert(QLatin1String(t.table), connection->changeCount(QLatin1String(t.table)));
    // `anyChange`: the change may be anything (another program's, a
    // rewrite); else this program's posts, deletions, undos and redos.
    connect(connection, &LedgerConnection::rowsChanged, this, [this](const QString &table, const QList<qint64> &keys) {
        if (table != QLatin1String("gain") && table != QLatin1String("expen"))
            return;
        m_pendingRows[table].unite(QSet<qint64>(keys.begin(), keys.end()));
        ++m_keyedAnnouncements[table];
    });
    connect(connection, &LedgerConnection::changed, this,
            [this](const QStringList &tables) { onChange(tables, false); });
    connect(connection, &LedgerConnection::changedElsewhere, this,
            [this](const QStringList &tables) { onChange(tables, true); });
    // A rewrite that named its rows (an import) is followed row by row;
    // one that did not fails the count in onChange().
    connect(connection, &LedgerConnection::rewritten, this,
            [this](const QStringList &tables) { onChange(tables, false); });
}

void AccountBook::onChange(const QStringList &tables, bool anyChange)
{
    static const QStringList own{"account",         "entry_account",  "account_transfer",
                                 "payment_account", "reconciliation", "reconciled_entry"};
    const bool entries = tables.contains(QStringLiteral("gain")) || tables.contains(QStringLiteral("expen"));
    // An undo or a redo names the part's tables it wrote.
    if (!entries && std::none_of(own.begin(), own.end(), [&](const QString &t) { return tables.contains(t); }))
        return;
    // Which entry belongs to which account, or which accounts there are,
    // changed in ways not told row by row: the balances are summed anew.
    if (tables.contains(QStringLiteral("account")) || tables.contains(QStringLiteral("entry_account")))
        dropIndex();
    if (tables.contains(QStringLiteral("account_transfer")))
        m_transfersStale = true;
    if (entries) {
        // Every change since the last look came with its rows when each
        // table's announcements are those that named their rows.
        bool known = !anyChange && m_orphansLooked;
        for (const EntryTable &t : EntryTables) {
            const QString table = QLatin1String(t.table);
            known =
                known
                && m_connection->changeCount(table) == m_seenChanges.value(table) + m_keyedAnnouncements.value(table);
            m_seenChanges.insert(table, m_connection->changeCount(table));
        }
        const QHash<QString, QSet<qint64>> rows = std::exchange(m_pendingRows, {});
        m_keyedAnnouncements.clear();
        try {
            if (known) {
                purgeOrphans(rows);
                followEntries(rows);
            } else {
                purgeOrphans(std::nullopt);
                m_orphansLooked = true;
                dropIndex();
            }
        } catch (const LedgerError &) {
            // A read-only or busy ledger, or accounts not in use yet: the
            // next change looks everywhere again, and no balance counts an
            // orphan (they join each row to its entry).
            m_orphansLooked = false;
            dropIndex();
        }
    }
    emit changed();
}

AccountBook::~AccountBook() = default;

LedgerBackend &AccountBook::backend() const { return StoreInternal::backend(*m_connection); }

LedgerHistory &AccountBook::history() const { return *m_connection->history(); }

QDate AccountBook::dayOf(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:$|[ T])"));
    // Most dates are "YYYY-MM-DD": read those without the expression.
    if (text.size() == 10 && text[4] == QLatin1Char('-') && text[7] == QLatin1Char('-'))
        return QDate(text.left(4).toInt(), text.mid(5, 2).toInt(), text.mid(8, 2).toInt());
    const auto m = form.match(text);
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

QList<AccountBook::Account> AccountBook::accounts() const
{
    QList<Account> list;
    for (const auto &row : backend().run(AccountColumns + QStringLiteral(" ORDER BY is_default DESC, id")))
        list << accountFrom(row);
    return list;
}

std::optional<AccountBook::Account> AccountBook::account(qint64 id) const
{
    const auto rows = backend().run(AccountColumns + QStringLiteral(" WHERE id = ?"), {id});
    if (rows.empty())
        return std::nullopt;
    return accountFrom(rows.front());
}

std::optional<AccountBook::Account> AccountBook::accountNamed(const QString &name) const
{
    const auto rows = backend().run(AccountColumns + QStringLiteral(" WHERE name = ?"), {name.trimmed()});
    if (rows.empty())
        return std::nullopt;
    return accountFrom(rows.front());
}

AccountBook::Account AccountBook::defaultAccount() const
{
    // Another program may have cleared the mark or deleted the account:
    // the first account stands in for it then.
    const auto rows = backend().run(AccountColumns + QStringLiteral(" ORDER BY is_default DESC, id LIMIT 1"));
    if (rows.empty())
        throw LedgerError(LedgerError::Kind::State, tr("账本里没有任何账户。请先添加一个账户。"));
    Account a = accountFrom(rows.front());
    a.isDefault = true;
    return a;
}

AccountBook::Account AccountBook::requireAccount(qint64 id) const
{
    const auto a = account(id);
    if (!a)
        throw refusal(tr("这个账户已不存在，可能已在别处被删除。"));
    return *a;
}

void AccountBook::requireOpen(const Account &account) const
{
    if (account.closed)
        throw refusal(tr("账户“%1”已停用，不能再记入。如需记入，请先在账户管理中取消停用。").arg(account.name));
}

qint64 AccountBook::parseAmount(const QString &typed, const QString &what) const
{
    if (typed.trimmed().isEmpty())
        return 0;
    const auto units = Money::parse(typed);
    if (!units)
        throw refusal(tr("%1“%2”无法识别：请输入数字，最多四位小数，绝对值不超过 922337203685477.5807。")
                          .arg(what, typed.trimmed()));
    return *units;
}

qint64 AccountBook::addAccount(const QString &name, const QString &kind, const QString &opening,
                               const QDate &openingDate)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        throw refusal(tr("请填写账户名称。"));
    if (accountNamed(trimmed))
        throw refusal(tr("已经有名为“%1”的账户，请换一个名称。").arg(trimmed));
    const qint64 units = parseAmount(opening, tr("期初余额"));
    LedgerBackend &b = backend();
    LedgerBackend::Transaction transaction(b);
    Recorded r(b, history());
    history().labelStep(tr("添加账户“%1”").arg(trimmed));
    const qint64 id = r.insert(QStringLiteral("account"), AccountRow,
                               QStringLiteral("INSERT INTO account (name, kind, opening_balance, opening_date, closed, "
                                              "is_default) VALUES (?, ?, ?, ?, 0, 0) RETURNING id"),
                               {trimmed, kind.isEmpty() ? tr("其他") : kind, money(units),
                                openingDate.isValid() ? QVariant(dateText(openingDate)) : QVariant()});
    transaction.commit();
    afterWrite(Kept::Nothing);
    return id;
}

void AccountBook::updateAccount(const Account &changed)
{
    const Account was = requireAccount(changed.id);
    const QString name = changed.name.trimmed();
    if (name.isEmpty())
        throw refusal(tr("请填写账户名称。"));
    if (const auto other = accountNamed(name); other && other->id != changed.id)
        throw refusal(tr("已经有名为“%1”的账户，请换一个名称。").arg(name));
    if (changed.openingDate.isValid()) {
        const QDate first = index().firstDay(changed.id);
        if (first.isValid() && first < changed.openingDate)
            throw refusal(tr("开户日期 %1 晚于这个账户最早的一笔记录（%2）。请把开户日期改为 %2 或更早。")
                              .arg(dateText(changed.openingDate), dateText(first)));
    }
    if (changed.closed && was.isDefault)
        throw refusal(tr("默认账户不能停用：没有指明账户的记录都记在它名下。"));
    LedgerBackend &b = backend();
    LedgerBackend::Transaction transaction(b);
    b.run(QStringLiteral("UPDATE account SET name = ?, kind = ?, opening_balance = ?, opening_date = ?, closed = ? "
                         "WHERE id = ?"),
          {name, changed.kind, money(changed.openingUnits),
           changed.openingDate.isValid() ? QVariant(dateText(changed.openingDate)) : QVariant(), changed.closed ? 1 : 0,
           changed.id});
    transaction.commit();
    afterWrite(Kept::Everything);
}

qint64 AccountBook::movementCount(qint64 id) const
{
    const Account a = requireAccount(id);
    if (a.isDefault || id == defaultAccount().id)
        return movements(id).size();
    qint64 count = 0;
    for (const EntryTable &t : EntryTables)
        count += whole(backend()
                           .run(QStringLiteral("SELECT count(*) FROM entry_account ea JOIN %1 e ON e.id = ea.entry_id "
                                               "WHERE ea.entry_table = '%1' AND ea.account = ?")
                                    .arg(QLatin1String(t.table)),
                                {id})
                           .front()
                           .front());
    count +=
        whole(backend()
                  .run(QStringLiteral("SELECT count(*) FROM account_transfer WHERE from_account = ? OR to_account = ?"),
                       {id, id})
                  .front()
                  .front());
    return count;
}

void AccountBook::deleteAccount(qint64 id, std::optional<qint64> moveTo)
{
    const Account a = requireAccount(id);
    const Account fallback = defaultAccount();
    if (a.isDefault || id == fallback.id)
        throw refusal(tr("默认账户不能删除：没有指明账户的记录都记在它名下。可以给它改名。"));
    if (moveTo && *moveTo == id)
        throw refusal(tr("记录不能转到要删除的账户本身，请另选一个账户。"));
    if (moveTo)
        requireAccount(*moveTo);
    const qint64 count = movementCount(id);
    if (count > 0 && !moveTo)
        throw LedgerError(LedgerError::Kind::State,
                          tr("账户“%1”还有 %2 条记录和转账。请选择把它们转到哪个账户。").arg(a.name).arg(count));
    LedgerBackend &b = backend();
    LedgerBackend::Transaction transaction(b);
    history().labelStep(tr("删除账户“%1”").arg(a.name));
    Recorded r(b, history());
    const QString entryKey = QStringLiteral("entry_table, entry_id");
    const auto byKey = [](const QStringList &names) {
        return [names](const QVariantMap &key) {
            std::vector<QVariant> v;
            for (const QString &n : names)
                v.push_back(key.value(n));
            return v;
        };
    };
    if (moveTo) {
        const qint64 to = *moveTo;
        const QString where = QStringLiteral(" WHERE entry_table = ? AND entry_id = ?");
        if (to == fallback.id)
            r.eachRow(QStringLiteral("entry_account"), EntryAccountRow, {"entry_table", "entry_id"},
                      QStringLiteral("SELECT %1 FROM entry_account WHERE account = ?").arg(entryKey), {id},
                      QStringLiteral("DELETE FROM entry_account") + where, byKey({"entry_table", "entry_id"}));
        else
            r.eachRow(QStringLiteral("entry_account"), EntryAccountRow, {"entry_table", "entry_id"},
                      QStringLiteral("SELECT %1 FROM entry_account WHERE account = ?").arg(entryKey), {id},
                      QStringLiteral("UPDATE entry_account SET account = %1").arg(to) + where,
                      byKey({"entry_table", "entry_id"}));
        r.eachRow(QStringLiteral("account_transfer"), TransferRow, {"id"},
                  QStringLiteral("SELECT id FROM account_transfer WHERE (from_account = ? AND to_account = ?) "
                                 "OR (from_account = ? AND to_account = ?)"),
                  {id, to, to, id}, QStringLiteral("DELETE FROM account_transfer WHERE id = ?"), byKey({"id"}));
        r.eachRow(QStringLiteral("account_transfer"), TransferRow, {"id"},
                  QStringLiteral("SELECT id FROM account_transfer WHERE from_account = ?"), {id},
                  QStringLiteral("UPDATE account_transfer SET from_account = %1 WHERE id = ?").arg(to), byKey({"id"}));
        r.eachRow(QStringLiteral("account_transfer"), TransferRow, {"id"},
                  QStringLiteral("SELECT id FROM account_transfer WHERE to_account = ?"), {id},
                  QStringLiteral("UPDATE account_transfer SET to_account = %1 WHERE id = ?").arg(to), byKey({"id"}));
        r.eachRow(QStringLiteral("payment_account"), PaymentRow, {"payment"},
                  QStringLiteral("SELECT payment FROM payment_account WHERE account = ?"), {id},
                  QStringLiteral("UPDATE payment_account SET account = %1 WHERE payment = ?").arg(to),
                  byKey({"payment"}));
    } else {
        r.eachRow(QStringLiteral("payment_account"), PaymentRow, {"payment"},
                  QStringLiteral("SELECT payment FROM payment_account WHERE account = ?"), {id},
                  QStringLiteral("DELETE FROM payment_account WHERE payment = ?"), byKey({"payment"}));
    }
    r.eachRow(QStringLiteral("reconciled_entry"), ReconciledRow, {"entry_table", "entry_id", "account"},
              QStringLiteral("SELECT entry_table, entry_id, account FROM reconciled_entry WHERE account = ?"), {id},
              QStringLiteral("DELETE FROM reconciled_entry WHERE entry_table = ? AND entry_id = ? AND account = ?"),
              byKey({"entry_table", "entry_id", "account"}));
    r.eachRow(QStringLiteral("reconciliation"), ReconciliationRow, {"id"},
              QStringLiteral("SELECT id FROM reconciliation WHERE account = ?"), {id},
              QStringLiteral("DELETE FROM reconciliation WHERE id = ?"), byKey({"id"}));
    r.change(QStringLiteral("account"), AccountRow, {{QStringLiteral("id"), id}},
             [&] { b.run(QStringLiteral("DELETE FROM account WHERE id = ?"), {id}); });
    transaction.commit();
    afterWrite(Kept::Nothing);
}

qint64 AccountBook::accountOf(const QString &table, qint64 entryId) const
{
    entryTable(table);
    const auto rows = backend().run(QStringLiteral("SELECT a.id FROM entry_account ea JOIN account a ON a.id = "
                                                   "ea.account WHERE ea.entry_table = ? AND ea.entry_id = ?"),
                                    {table, entryId});
    return rows.empty() ? defaultAccount().id : whole(rows.front().front());
}

QHash<qint64, qint64> AccountBook::accountsOf(const QString &table) const
{
    entryTable(table);
    QHash<qint64, qint64> map;
    for (const auto &row : backend().run(QStringLiteral("SELECT ea.entry_id, ea.account FROM entry_account ea JOIN "
                                                        "account a ON a.id = ea.account WHERE ea.entry_table = ?"),
                                         {table}))
        map.insert(whole(row[0]), whole(row[1]));
    return map;
}

void AccountBook::setAccount(const QString &table, const QList<qint64> &entryIds, qint64 id)
{
    entryTable(table);
    const Account a = requireAccount(id);
    requireOpen(a);
    const bool toDefault = id == defaultAccount().id;
    LedgerBackend &b = backend();
    LedgerBackend::Transaction transaction(b);
    history().labelStep(entryIds.size() == 1 ? tr("记入账户“%1”").arg(a.name)
                                             : tr("%1 条记录记入账户“%2”").arg(entryIds.size()).arg(a.name));
    Recorded r(b, history());
    for (qint64 entry : entryIds) {
        const QVariantMap key{{QStringLiteral("entry_table"), table}, {QStringLiteral("entry_id"), entry}};
        r.change(QStringLiteral("entry_account"), EntryAccountRow, key, [&] {
            b.run(QStringLiteral("DELETE FROM entry_account WHERE entry_table = ? AND entry_id = ?"), {table, entry});
            if (!toDefault)
                b.run(QStringLiteral("INSERT INTO entry_account (entry_table, entry_id, account) VALUES (?, ?, ?)"),
                      {table, entry, id});
        });
    }
    transaction.commit();
    QSet<qint64> ids(entryIds.begin(), entryIds.end());
    followEntries({{table, ids}});
    afterWrite(Kept::Everything);
}

QList<AccountBook::Transfer> AccountBook::transfers() const
{
    QList<Transfer> list;
    for (const auto &row : backend().run(QStringLiteral("SELECT id, from_account, to_account, amount, date, remark "
                                                        "FROM account_transfer ORDER BY date DESC, id DESC"))) {
        Transfer t;
        t.id = whole(row[0]);
        t.from = whole(row[1]);
        t.to = whole(row[2]);
        t.units = Money::unitsOf(row[3]).value_or(0);
        t.date = dayOf(text(row[4]));
        t.remark = text(row[5]);
        list << t;
    }
    return list;
}

QString AccountBook::transferProblem(qint64 from, qint64 to, const QString &amount, const QDate &date) const
{
    try {
        if (from == to)
            return tr("转出和转入不能是同一个账户。");
        requireOpen(requireAccount(from));
        requireOpen(requireAccount(to));
        if (!date.isValid())
            return tr("请填写转账日期。");
        if (amount.trimmed().isEmpty())
            return tr("请填写转账金额。");
        const qint64 units = parseAmount(amount, tr("转账金额"));
        if (units == 0)
            return tr("转账金额不能为 0。");
        if (units < 0)
            return tr("转账金额必须大于 0：要反方向转账，请交换转出和转入账户。");
    } catch (const LedgerError &e) {
        if (e.kind() != LedgerError::Kind::BadValue)
            throw;
        return e.message();
    }
    return {};
}

qint64 AccountBook::saveTransfer(qint64 id, qint64 from, qint64 to, const QString &amount, const QDate &date,
                                 const QString &remark)
{
    if (const QString problem = transferProblem(from, to, amount, date); !problem.isEmpty())
        throw refusal(problem);
    const QString units = money(*Money::parse(amount));
    LedgerBackend &b = backend();
    LedgerBackend::Transaction transaction(b);
    history().labelStep(tr("转账 %1：%2 → %3").arg(units, requireAccount(from).name, requireAccount(to).name));
    Recorded r(b, history());
    qint64 saved = id;
    if (id == 0) {
        saved = r.insert(QStringLiteral("account_transfer"), TransferRow,
                         QStringLiteral("INSERT INTO account_transfer (from_account, to_account, amount, date, "
                                        "remark) VALUES (?, ?, ?, ?, ?) RETURNING id"),
                         {from, to, units, dateText(date), remark});
    } else {
        qint64 changedRows = 0;
        r.change(QStringLiteral("account_transfer"), TransferRow, {{QStringLiteral("id"), id}}, [&] {
            b.run(QStringLiteral("UPDATE account_transfer SET from_account = ?, to_account = ?, amount = ?, "
                                 "date = ?, remark = ? WHERE id = ?"),
                  {from, to, units, dateText(date), remark, id}, &changedRows);
        });
        if (changedRows == 0)
            throw LedgerError(LedgerError::Kind::Conflict, tr("这笔转账已在别处被删除，没有保存。"));
    }
    transaction.commit();
    afterWrite(Kept::AllButTransfers);
    return saved;
}

void AccountBook::deleteTransfer(qint64 id)
{
    LedgerBackend &b = backend();
    LedgerBackend::Transaction transaction(b);
    history().labelStep(tr("删除转账"));
    Recorded(b, history()).change(QStringLiteral("account_transfer"), TransferRow, {{QStringLiteral("id"), id}}, [&] {
        b.run(QStringLiteral("DELETE FROM account_transfer WHERE id = ?"), {id});
    });
    transaction.commit();
    afterWrite(Kept::AllButTransfers);
}

const BalanceIndex &AccountBook::index() const
{
    if (m_index && !m_transfersStale)
        return *m_index;
    LedgerBackend &b = backend();
    const auto accountOrDefault = [this](qint64 id) { return m_indexAccounts.contains(id) ? id : m_indexDefault; };
    if (!m_index) {
        auto built = std::make_unique<BalanceIndex>();
        m_indexAccounts.clear();
        for (const auto &row : b.run(QStringLiteral("SELECT id FROM account")))
            m_indexAccounts.insert(whole(row[0]));
        m_indexDefault = defaultAccount().id;
        // Each entry as counted, kept so that a change of one is followed
        // without reading the others again.
        for (const EntryTable &t : EntryTables) {
            const auto table = t.sign > 0 ? BalanceIndex::Income : BalanceIndex::Expense;
            readEntries(b, t, nullptr, [&](qint64 id, qint64 account, const QDate &day, qint64 units) {
                built->setEntry(table, id, BalanceIndex::Entry{accountOrDefault(account), day, units});
            });
        }
        m_index = std::move(built);
        m_transfersStale = true;
    }
    std::vector<BalanceIndex::Transfer> transfers;
    for (const auto &row : b.run(QStringLiteral("SELECT from_account, to_account, amount, date FROM account_transfer")))
        transfers.push_back({accountOrDefault(whole(row[0])), accountOrDefault(whole(row[1])), dayOf(text(row[3])),
                             Money::unitsOf(row[2]).value_or(0)});
    m_index->setTransfers(transfers);
    m_transfersStale = false;
    return *m_index;
}

void AccountBook::followEntries(const QHash<QString, QSet<qint64>> &rows)
{
    if (!m_index)
        return;
    LedgerBackend &b = backend();
    for (const EntryTable &t : EntryTables) {
        const QSet<qint64> keys = rows.value(QLatin1String(t.table));
        if (keys.isEmpty())
            continue;
        const auto table = t.sign > 0 ? BalanceIndex::Income : BalanceIndex::Expense;
        QSet<qint64> gone = keys;
        readEntries(b, t, &keys, [&](qint64 id, qint64 account, const QDate &day, qint64 units) {
            gone.remove(id);
            m_index->setEntry(
                table, id,
                BalanceIndex::Entry{m_indexAccounts.contains(account) ? account : m_indexDefault, day, units});
        });
        for (qint64 id : gone)
            m_index->setEntry(table, id, std::nullopt);
    }
}

void AccountBook::dropIndex() { m_index.reset(); }

__int128 AccountBook::balance(qint64 id, const QDate &day) const
{
    const auto a = account(id);
    if (!a)
        return 0;
    __int128 sum = index().upTo(id, day);
    if (!a->openingDate.isValid() || a->openingDate <= day)
        sum += a->openingUnits;
    return sum;
}

QHash<qint64, __int128> AccountBook::balances(const QDate &day) const
{
    QHash<qint64, __int128> map;
    const BalanceIndex &i = index();
    for (const Account &a : accounts())
        map.insert(a.id, i.upTo(a.id, day) + (!a.openingDate.isValid() || a.openingDate <= day ? a.openingUnits : 0));
    return map;
}

__int128 AccountBook::total(const QDate &day) const
{
    __int128 sum = 0;
    for (const __int128 b : balances(day))
        sum += b;
    return sum;
}

std::vector<QHash<qint64, __int128>> AccountBook::monthEndBalances(const QDate &first, const QDate &last) const
{
    std::vector<QHash<qint64, __int128>> rows;
    const QList<Account> list = accounts();
    const BalanceIndex &i = index();
    for (QDate month(first.year(), first.month(), 1); month <= last; month = month.addMonths(1)) {
        const QDate end = month.addMonths(1).addDays(-1);
        QHash<qint64, __int128> &row = rows.emplace_back();
        for (const Account &a : list)
            row.insert(a.id,
                       i.upTo(a.id, end) + (!a.openingDate.isValid() || a.openingDate <= end ? a.openingUnits : 0));
    }
    return rows;
}

qint64 AccountBook::undatedCount(qint64 id) const { return index().undated(id); }

QDate AccountBook::firstMovement() const
{
    QDate first;
    const BalanceIndex &i = index();
    for (const Account &a : accounts()) {
        const QDate d = i.firstDay(a.id);
        if (d.isValid() && (!first.isValid() || d < first))
            first = d;
        if (a.openingDate.isValid() && (!first.isValid() || a.openingDate < first))
            first = a.openingDate;
    }
    return first;
}

QHash<QString, qint64> AccountBook::paymentAccounts() const
{
    QHash<QString, qint64> map;
    for (const auto &row : backend().run(QStringLiteral("SELECT p.payment, p.account FROM payment_account p JOIN "
                                                        "account a ON a.id = p.account")))
        map.insert(text(row[0]), whole(row[1]));
    return map;
}

void AccountBook::rememberPayment(const QString &payment, qint64 id)
{
    requireAccount(id);
    LedgerBackend &b = backend();
    LedgerBackend::Transaction transaction(b);
    history().labelStep(tr("“%1”记为账户“%2”").arg(payment, requireAccount(id).name));
    Recorded(b, history())
        .change(QStringLiteral("payment_account"), PaymentRow, {{QStringLiteral("payment"), payment}}, [&] {
            b.run(QStringLiteral("DELETE FROM payment_account WHERE payment = ?"), {payment});
            b.run(QStringLiteral("INSERT INTO payment_account (payment, account) "
                                 "VALUES (?, ?)"),
                  {payment, id});
        });
    transaction.commit();
}

void AccountBook::recordImport(const QHash<QString, QHash<qint64, qint64>> &entryAccounts,
                               const QList<ImportedTransfer> &transfers)
{
    LedgerBackend &b = backend();
    LedgerHistory &h = history();
    Recorded r(b, h);
    const qint64 fallback = defaultAccount().id;
    // The entries are new: each key's row of entry_account is made here (a
    // row left by an entry that had the key before is replaced).
    LedgerBackend::RowsInsert insert;
    insert.table = "entry_account";
    insert.columns = {"entry_table", "entry_id", "account"};
    insert.replaceOn = {"entry_table", "entry_id"};
    std::vector<std::pair<QVariantMap, std::optional<QVariantMap>>> recorded;
    for (auto t = entryAccounts.cbegin(); t != entryAccounts.cend(); ++t) {
        entryTable(t.key());
        for (auto e = t->cbegin(); e != t->cend(); ++e) {
            if (e.value() == fallback)
                continue;
            insert.values.emplace_back(t.key().toUtf8());
            insert.values.emplace_back(QByteArray::number(e.key()));
            insert.values.emplace_back(QByteArray::number(e.value()));
            const QVariantMap key{{QStringLiteral("entry_table"), t.key()}, {QStringLiteral("entry_id"), e.key()}};
            QVariantMap after = key;
            after.insert(QStringLiteral("account"), e.value());
            recorded.push_back({key, after});
        }
    }
    if (!insert.values.empty()) {
        b.run(QStringLiteral("DELETE FROM entry_account_gone WHERE entry_table NOT IN ('gain', 'expen')"));
        b.insertRows(insert, nullptr, nullptr);
        for (const auto &[key, after] : recorded)
            h.recordRowChange(QStringLiteral("entry_account"), key, std::nullopt, after);
    }
    for (const ImportedTransfer &t : transfers)
        r.insert(
            QStringLiteral("account_transfer"), TransferRow,
            QStringLiteral("INSERT INTO account_transfer (from_account, to_account, amount, date, remark, "
                           "import_key) VALUES (?, ?, ?, ?, ?, ?) RETURNING id"),
            {t.from, t.to, money(t.units), dateText(t.date), t.remark, t.key.isEmpty() ? QVariant() : QVariant(t.key)});
    m_transfersStale = true;
}

QSet<QString> AccountBook::importedTransferKeys() const
{
    QSet<QString> keys;
    for (const auto &row :
         backend().run(QStringLiteral("SELECT import_key FROM account_transfer WHERE import_key IS NOT NULL")))
        keys.insert(text(row[0]));
    return keys;
}

QList<AccountBook::Movement> AccountBook::movements(qint64 id, const QDate &until) const
{
    QList<Movement> list;
    LedgerBackend &b = backend();
    const qint64 fallback = defaultAccount().id;
    for (const EntryTable &t : EntryTables) {
        // An entry without a row, or whose row names an account that is no
        // more, belongs to the default account.
        const QString sql =
            QStringLiteral("SELECT e.id, e.%2, e.%3, e.%4, e.%5 FROM %1 e LEFT JOIN entry_account ea ON "
                           "ea.entry_table = '%1' AND ea.entry_id = e.id WHERE coalesce((SELECT a.id FROM account a "
                           "WHERE a.id = ea.account), ?) = ? ORDER BY e.id")
                .arg(QLatin1String(t.table), QString::fromUtf8(t.date), QString::fromUtf8(t.amount),
                     QString::fromUtf8(t.item), QString::fromUtf8(t.remark));
        for (const auto &row : b.run(sql, {fallback, id})) {
            Movement m;
            m.table = QLatin1String(t.table);
            m.id = whole(row[0]);
            m.dateText = text(row[1]);
            m.date = dayOf(m.dateText);
            const auto units = Money::unitsOf(row[2]);
            m.readable = units.has_value();
            m.units = units.value_or(0) * t.sign;
            m.item = text(row[3]);
            m.remark = text(row[4]);
            if (until.isValid() && (!m.date.isValid() || m.date > until))
                continue;
            list << m;
        }
    }
    QHash<qint64, QString> names;
    for (const Account &a : accounts())
        names.insert(a.id, a.name);
    for (const Transfer &t : transfers()) {
        if (t.from != id && t.to != id)
            continue;
        if (until.isValid() && t.date > until)
            continue;
        Movement m;
        m.table = QStringLiteral("account_transfer");
        m.id = t.id;
        m.date = t.date;
        m.dateText = dateText(t.date);
        m.units = t.from == id ? -t.units : t.units;
        m.item = t.from == id ? tr("转出到 %1").arg(names.value(t.to)) : tr("转入自 %1").arg(names.value(t.from));
        m.remark = t.remark;
        list << m;
    }
    std::stable_sort(list.begin(), list.end(), [](const Movement &a, const Movement &b) {
        return a.date != b.date ? a.date < b.date : a.table == b.table ? a.id < b.id : a.table < b.table;
    });
    return list;
}

std::optional<AccountBook::Reconciliation> AccountBook::lastReconciliation(qint64 id) const
{
    const auto rows = backend().run(QStringLiteral("SELECT id, date, balance FROM reconciliation WHERE account = ? "
                                                   "ORDER BY date DESC, id DESC LIMIT 1"),
                                    {id});
    if (rows.empty())
        return std::nullopt;
    return Reconciliation{whole(rows[0][0]), dayOf(text(rows[0][1])), Money::unitsOf(rows[0][2]).value_or(0)};
}

AccountBook::ReconcileCheck AccountBook::checkReconcile(qint64 id, const QDate &day, qint64 bankUnits) const
{
    ReconcileCheck check;
    check.ledgerBalance = balance(id, day);
    check.bankUnits = bankUnits;
    check.difference = __int128(bankUnits) - check.ledgerBalance;
    check.last = lastReconciliation(id);
    QSet<QString> covered;
    for (const auto &row :
         backend().run(QStringLiteral("SELECT entry_table, entry_id FROM reconciled_entry WHERE account = ?"), {id}))
        covered.insert(text(row[0]) + QLatin1Char(':') + QString::number(whole(row[1])));
    for (const Movement &m : movements(id, day))
        if (!covered.contains(m.table + QLatin1Char(':') + QString::number(m.id)))
            check.unreconciled << m;
    return check;
}

void AccountBook::reconcile(qint64 id, const QDate &day, qint64 bankUnits)
{
    const Account a = requireAccount(id);
    const ReconcileCheck check = checkReconcile(id, day, bankUnits);
    if (check.difference != 0)
        throw refusal(
            tr("账户“%1”在 %2 的余额是 %3，银行显示 %4，相差 %5。找到差额的原因并改正后再核对。")
                .arg(a.name, dateText(day), money(check.ledgerBalance), money(bankUnits), money(check.difference)));
    LedgerBackend &b = backend();
    LedgerBackend::Transaction transaction(b);
    const qint64 reconciliation =
        whole(b.run(QStringLiteral("INSERT INTO reconciliation (account, date, balance, made) VALUES (?, ?, ?, ?) "
                                   "RETURNING id"),
                    {id, dateText(day), money(bankUnits),
                     QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))})
                  .front()
                  .front());
    for (const Movement &m : check.unreconciled)
        b.run(QStringLiteral("INSERT INTO reconciled_entry (entry_table, entry_id, reconciliation, account, amount, "
                             "date) VALUES (?, ?, ?, ?, ?, ?)"),
              {m.table, m.id, reconciliation, id,
               money(m.table == QLatin1String("expen") || m.units < 0 ? -__int128(m.units) : m.units), m.dateText});
    transaction.commit();
    afterWrite(Kept::Everything);
}

QList<AccountBook::Flagged> AccountBook::changedSinceReconciled(std::optional<qint64> onlyAccount) const
{
    QList<Flagged> flagged;
    LedgerBackend &b = backend();
    const qint64 fallback = defaultAccount().id;
    const QString where = onlyAccount ? QStringLiteral(" AND r.account = %1").arg(*onlyAccount) : QString();
    for (const EntryTable &t : EntryTables) {
        const QString sql =
            QStringLiteral("SELECT r.entry_id, r.account, r.amount, r.date, e.id, e.%2, e.%3, "
                           "coalesce((SELECT a.id FROM account a WHERE a.id = ea.account), ?) "
                           "FROM reconciled_entry r LEFT JOIN %1 e ON e.id = r.entry_id LEFT JOIN entry_account ea "
                           "ON ea.entry_table = '%1' AND ea.entry_id = r.entry_id WHERE r.entry_table = '%1'%4 "
                           "ORDER BY r.entry_id")
                .arg(QLatin1String(t.table), QString::fromUtf8(t.amount), QString::fromUtf8(t.date), where);
        for (const auto &row : b.run(sql, {fallback})) {
            Flagged f{QLatin1String(t.table), whole(row[0]), whole(row[1]), {}};
            const auto was = Money::unitsOf(row[2]);
            if (!row[4].isValid())
                f.what = tr("已删除");
            else if (Money::unitsOf(row[5]) != was)
                f.what = tr("金额由 %1 改为 %2").arg(money(was.value_or(0)), text(row[5]));
            else if (text(row[6]) != text(row[3]))
                f.what = tr("日期由 %1 改为 %2").arg(text(row[3]), text(row[6]));
            else if (whole(row[7]) != f.account)
                f.what = tr("已移到其他账户");
            if (!f.what.isEmpty())
                flagged << f;
        }
    }
    const QString sql =
        QStringLiteral("SELECT r.entry_id, r.account, r.amount, r.date, t.id, t.amount, t.date, t.from_account, "
                       "t.to_account FROM reconciled_entry r LEFT JOIN account_transfer t ON t.id = r.entry_id "
                       "WHERE r.entry_table = 'account_transfer'%1 ORDER BY r.entry_id")
            .arg(where);
    for (const auto &row : b.run(sql)) {
        Flagged f{QStringLiteral("account_transfer"), whole(row[0]), whole(row[1]), {}};
        const auto was = Money::unitsOf(row[2]);
        if (!row[4].isValid())
            f.what = tr("已删除");
        else if (Money::unitsOf(row[5]) != was)
            f.what = tr("金额由 %1 改为 %2").arg(money(was.value_or(0)), money(Money::unitsOf(row[5]).value_or(0)));
        else if (text(row[6]) != text(row[3]))
            f.what = tr("日期由 %1 改为 %2").arg(text(row[3]), text(row[6]));
        else if (whole(row[7]) != f.account && whole(row[8]) != f.account)
            f.what = tr("已移到其他账户");
        if (!f.what.isEmpty())
            flagged << f;
    }
    return flagged;
}

void AccountBook::purgeOrphans(const std::optional<QHash<QString, QSet<qint64>>> &among)
{
    LedgerBackend &b = backend();
    const auto orphans = orphanRows(b, among);
    auto gone = b.run(QStringLiteral("SELECT entry_table, entry_id, account, amount, date, item, remark "
                                     "FROM entry_account_gone"));
    // Only an entry among the rows changed can have come back.
    if (among)
        std::erase_if(gone, [&](const std::vector<QVariant> &row) {
            return !among->value(text(row[0])).contains(whole(row[1]));
        });
    if (orphans.isEmpty() && gone.empty())
        return;
    // A deleted entry's account is set aside with the entry as the recycle
    // bin keeps it, the newest deletion of its key first.
    QHash<QString, BinEntry> binned;
    if (!orphans.isEmpty() && history().isRecording())
        for (const BinEntry &e : history().binEntries())
            binned.insert(e.table + QLatin1Char(':') + QString::number(e.row), e); // newest first: keep it
    LedgerBackend::Transaction transaction(b);
    for (const auto &[key, account] : orphans) {
        const QString table = key.value(QStringLiteral("entry_table")).toString();
        const qint64 entry = key.value(QStringLiteral("entry_id")).toLongLong();
        const auto found = binned.constFind(table + QLatin1Char(':') + QString::number(entry));
        b.run(QStringLiteral("DELETE FROM entry_account WHERE entry_table = ? AND entry_id = ?"), {table, entry});
        if (found == binned.constEnd())
            continue;
        const auto &v = found->values;
        b.run(QStringLiteral("DELETE FROM entry_account_gone WHERE entry_table = ? AND entry_id = ?"), {table, entry});
        b.run(QStringLiteral("INSERT INTO entry_account_gone (entry_table, entry_id, account, amount, date, item, "
                             "remark) VALUES (?, ?, ?, ?, ?, ?, ?)"),
              {table, entry, account, Money::unitsOf(v[0]) ? QVariant(money(*Money::unitsOf(v[0]))) : QVariant(), v[1],
               v[2], v[3]});
    }
    // An entry back under its key with the values it was deleted with (an
    // undone deletion, a restore from the bin) gets its account back; another
    // entry under that key does not.
    for (const auto &row : gone) {
        const QString table = text(row[0]);
        const qint64 entry = whole(row[1]);
        bool orphaned = false;
        for (const auto &o : orphans)
            orphaned |= o.first.value(QStringLiteral("entry_table")).toString() == table
                        && o.first.value(QStringLiteral("entry_id")).toLongLong() == entry;
        if (orphaned)
            continue; // set aside just now
        const EntryTable *t = nullptr;
        for (const EntryTable &candidate : EntryTables)
            if (table == QLatin1String(candidate.table))
                t = &candidate;
        if (!t)
            continue;
        const auto now =
            b.run(QStringLiteral("SELECT %2, %3, %4, %5 FROM %1 WHERE id = ?")
                      .arg(QLatin1String(t->table), QString::fromUtf8(t->amount), QString::fromUtf8(t->date),
                           QString::fromUtf8(t->item), QString::fromUtf8(t->remark)),
                  {entry});
        if (now.empty())
            continue; // still deleted
        const auto &e = now.front();
        const bool same = Money::unitsOf(e[0]) == Money::unitsOf(row[3]) && text(e[1]) == text(row[4])
                          && text(e[2]) == text(row[5]) && text(e[3]) == text(row[6]);
        b.run(QStringLiteral("DELETE FROM entry_account_gone WHERE entry_table = ? AND entry_id = ?"), {table, entry});
        if (same) {
            b.run(QStringLiteral("DELETE FROM entry_account WHERE entry_table = ? AND entry_id = ?"), {table, entry});
            b.run(QStringLiteral("INSERT INTO entry_account (entry_table, entry_id, account) VALUES (?, ?, ?)"),
                  {table, entry, whole(row[2])});
        }
    }
    transaction.commit();
}

void AccountBook::afterWrite(Kept kept)
{
    if (kept == Kept::Nothing)
        dropIndex();
    else if (kept == Kept::AllButTransfers)
        m_transfersStale = true;
    emit changed();
}
