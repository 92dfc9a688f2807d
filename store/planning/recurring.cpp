/*
 * Stores the recurring templates, works out which of their periods are due, and records what was
 * decided about them. The due list computes each active template's periods with
 * Schedules::periods() and drops those whose key is recorded, so the key is the link between a
 * computed schedule and the ledger. confirm() takes the decisions back: it claims a period by
 * inserting its row, and only then writes the entry and links the two. save() refuses changes that
 * would stop computed keys from matching recorded ones. Each of the writing methods runs in its
 * own transaction, and a throw leaves it before the commit.
 */
#include "recurring.h"

#include "store/accounts/accountbook.h"
#include "store/sqlite/ledgerbackend.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/ledgerhistory.h"
#include "store/sqlite/storeinternal.h"
#include "store/values/ledgererror.h"
#include "store/values/money.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

using Kind = LedgerError::Kind;

QString text(const char *source) { return QCoreApplication::translate("RecurringEntries", source); }

// An invalid date becomes NULL, which is how a schedule without an end is stored; dateOf() turns
// an empty value back into an invalid date.
QVariant dateValue(QDate date) { return date.isValid() ? QVariant(date.toString(Qt::ISODate)) : QVariant(); }

// Only the first ten characters are read, so a time after the day does not spoil the date.
QDate dateOf(const QVariant &value) { return QDate::fromString(value.toString().left(10), Qt::ISODate); }

// `otherwise` comes back both for an invalid value and for one that does not convert to a number.
qint64 intOf(const QVariant &value, qint64 otherwise)
{
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    return value.isValid() && ok ? n : otherwise;
}

// The name is also stored in recurring_period.entry_table, where EntryStands and DonePeriods
// compare it with these same two words.
const char *tableOf(RecurringTemplate::Kind kind) { return kind == RecurringTemplate::Kind::Income ? "gain" : "expen"; }

// Whether the period's entry still stands in the ledger: the entry of that
// id, still dated the period's day (an id the file gives again to a new
// entry, after the period's entry was taken back, is not the period's).
const char *const EntryStands =
    "(p.state = 'entered' AND ("
    "(p.entry_table = 'gain' AND EXISTS (SELECT 1 FROM gain g WHERE g.id = p.entry_id AND g.进帐时间 = p.due_date)) OR "
    "(p.entry_table = 'expen' AND EXISTS (SELECT 1 FROM expen e WHERE e.id = p.entry_id AND e.消费日期 = p.due_date))))";

// The periods entered or skipped, as EntryStands tells them. Each entered
// period looks up its entry by its key, a subquery per row that neither
// back end turns into a join: the server would otherwise hash the whole of
// expen to match some thirty thousand periods (the due list reads every
// recorded period at start).
const char *const DonePeriods =
    "SELECT r.template_id, r.period FROM (SELECT p.template_id, p.period, p.state, CASE "
    "WHEN p.state <> 'entered' THEN NULL "
    "WHEN p.entry_table = 'expen' THEN (SELECT 1 FROM expen e WHERE e.id = p.entry_id AND e.消费日期 = p.due_date) "
    "WHEN p.entry_table = 'gain' THEN (SELECT 1 FROM gain g WHERE g.id = p.entry_id AND g.进帐时间 = p.due_date) "
    "END AS stands FROM recurring_period p) AS r WHERE r.state = 'skipped' OR r.stands = 1";

// templateOf() reads these columns by position, so a column added or moved here has to be added or
// moved there too.
const char *const TemplateColumns = "id, kind, amount, item, remark, account_id, schedule, day, month, every, "
                                    "start_date, end_date, occurrences, active";

RecurringTemplate templateOf(const std::vector<QVariant> &row)
{
    RecurringTemplate t;
    t.id = intOf(row[0], 0);
    // Any word other than "income" reads as an expense.
    t.kind = row[1].toString() == QLatin1String("income") ? RecurringTemplate::Kind::Income
                                                          : RecurringTemplate::Kind::Expense;
    // The amount stays unset for NULL and also for a text Money cannot read; either way the
    // template then counts as one whose amount is asked each time.
    if (row[2].isValid())
        if (const auto units = Money::unitsOf(row[2]))
            t.amount = *units;
    t.item = row[3].toString();
    t.remark = row[4].toString();
    if (row[5].isValid())
        t.account = intOf(row[5], 0);
    bool known = false;
    t.schedule.kind = Schedule::kindOf(row[6].toString(), &known);
    t.schedule.day = int(intOf(row[7], 1));
    t.schedule.month = int(intOf(row[8], 1));
    t.schedule.every = int(intOf(row[9], 1));
    t.schedule.start = dateOf(row[10]);
    t.schedule.end = dateOf(row[11]);
    t.schedule.count = int(intOf(row[12], 0));
    // An unknown schedule word comes back from kindOf() as Monthly. Reading such a template as
    // inactive keeps the due list from offering monthly periods nobody asked for.
    t.active = intOf(row[13], 1) != 0 && known;
    return t;
}

// The order is that of the column lists in save()'s INSERT and UPDATE. The id is not among the
// values: the INSERT gets it from the database, and the UPDATE appends it for its WHERE.
std::vector<QVariant> templateValues(const RecurringTemplate &t)
{
    return {QString::fromLatin1(t.kind == RecurringTemplate::Kind::Income ? "income" : "expense"),
            t.amount ? QVariant(Money::toText(*t.amount)) : QVariant(),
            t.item,
            t.remark.isEmpty() ? QVariant() : QVariant(t.remark),
            t.account ? QVariant(qlonglong(*t.account)) : QVariant(),
            Schedule::kindName(t.schedule.kind),
            qlonglong(t.schedule.day),
            qlonglong(t.schedule.month),
            qlonglong(t.schedule.every),
            dateValue(t.schedule.start),
            dateValue(t.schedule.end),
            qlonglong(t.schedule.count),
            qlonglong(t.active ? 1 : 0)};
}

} // namespace

QList<RecurringTemplate> RecurringEntries::templates() const
{
    LedgerBackend &backend = StoreInternal::backend(m_connection);
    QList<RecurringTemplate> result;
    for (const auto &row : backend.run(
             QStringLiteral("SELECT %1 FROM recurring_template ORDER BY id").arg(QLatin1String(TemplateColumns))))
        result.append(templateOf(row));
    return result;
}

QString RecurringEntries::problem(const RecurringTemplate &entry)
{
    if (entry.item.trimmed().isEmpty())
        return text("请填写项目。");
    // A template without an amount passes here; confirm() checks the amount given for each period
    // instead.
    if (entry.amount && *entry.amount <= 0)
        return text("金额应大于 0；每次金额不同请选“每次询问”。");
    return Schedules::problem(entry.schedule);
}

// A template that names no account passes at once. For the others the checks build on each other:
// the book must be there to look up the account, and the account must exist before it can be
// closed.
void RecurringEntries::requireAccount(const RecurringTemplate &entry) const
{
    if (!entry.account)
        return;
    if (!m_accounts)
        throw LedgerError(Kind::State, text("定期记录“%1”要记入一个账户，但这个账本现在不能使用账户（见状态栏的说明），"
                                            "所以没有记入。")
                                           .arg(entry.item));
    const auto account = m_accounts->account(*entry.account);
    if (!account)
        throw LedgerError(Kind::BadValue, text("定期记录“%1”的账户已不存在（可能已在别处删除）。"
                                               "请在“定期记录…”里为它另选一个账户。")
                                              .arg(entry.item));
    if (account->closed)
        throw LedgerError(Kind::BadValue, text("定期记录“%1”的账户“%2”已停用，不能再记入。"
                                               "请在“定期记录…”里为它另选一个账户，或先取消停用。")
                                              .arg(entry.item, account->name));
}

qint64 RecurringEntries::save(const RecurringTemplate &entry)
{
    if (const QString why = problem(entry); !why.isEmpty())
        throw LedgerError(Kind::BadValue, why);
    // Without a book the account is not checked, so a template that names one can still be
    // changed, for example ended, while accounts are not in use. confirm() makes the check in any
    // case.
    if (m_accounts)
        requireAccount(entry);
    LedgerBackend &backend = StoreInternal::backend(m_connection);
    LedgerBackend::Transaction transaction(backend);
    qint64 id = entry.id;
    std::vector<QVariant> values = templateValues(entry);
    if (id == 0) {
        const auto rows = backend.run(
            QStringLiteral("INSERT INTO recurring_template (kind, amount, item, remark, account_id, schedule, day, "
                           "month, every, start_date, end_date, occurrences, active) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"),
            values);
        id = rows.empty() ? 0 : intOf(rows.front().front(), 0);
    } else {
        // The stored row is needed twice: an UPDATE of a deleted template would change no row and
        // report nothing, and the stored schedule is what the new one is compared with.
        const auto old = backend.run(
            QStringLiteral("SELECT %1 FROM recurring_template WHERE id = ?").arg(QLatin1String(TemplateColumns)),
            {qlonglong(id)});
        if (old.empty())
            throw LedgerError(Kind::Conflict, text("这个定期记录已被另一个程序删除。"));
        const Schedule before = templateOf(old.front()).schedule;
        // Monthly, weekly and yearly keys name the month, the week and the year, so moving the 5th
        // to the 20th leaves "2027-01" as it is. For every N days the key is the day itself: from
        // 2027-01-01, N = 10 gives 2027-01-11, while N = 7 gives 2027-01-08 and 2027-01-15, and a
        // recorded 2027-01-11 would match neither.
        const bool periodsMove = before.kind != entry.schedule.kind
                                 || (before.kind == Schedule::Kind::EveryDays
                                     && (before.every != entry.schedule.every || before.start != entry.schedule.start));
        // Any row blocks the change, even that of an entered period whose entry is gone by now.
        if (periodsMove
            && !backend
                    .run(QStringLiteral("SELECT 1 FROM recurring_period WHERE template_id = ? LIMIT 1"),
                         {qlonglong(id)})
                    .empty())
            throw LedgerError(
                Kind::BadValue,
                text("这个定期记录已有记入或跳过的周期，不能再改变重复方式（否则已记入的周期可能再记一次）。"
                     "请给它填上结束日期，另建一个新的定期记录。"));
        values.push_back(qlonglong(id));
        backend.run(QStringLiteral("UPDATE recurring_template SET kind = ?, amount = ?, item = ?, remark = ?, "
                                   "account_id = ?, schedule = ?, day = ?, month = ?, every = ?, start_date = ?, "
                                   "end_date = ?, occurrences = ?, active = ? WHERE id = ?"),
                    values);
    }
    transaction.commit();
    return id;
}

void RecurringEntries::remove(qint64 id)
{
    LedgerBackend &backend = StoreInternal::backend(m_connection);
    LedgerBackend::Transaction transaction(backend);
    // SQLite may give the id of a deleted last row to the next template. Period rows left behind
    // would then mark the new template's periods as done.
    backend.run(QStringLiteral("DELETE FROM recurring_period WHERE template_id = ?"), {qlonglong(id)});
    backend.run(QStringLiteral("DELETE FROM recurring_template WHERE id = ?"), {qlonglong(id)});
    transaction.commit();
}

// The invalid first date means no lower limit: periods() then starts at the schedule's first
// period.
QList<DuePeriod> RecurringEntries::due(QDate today) const { return dueBetween(QDate(), today); }

QList<DuePeriod> RecurringEntries::dueBetween(QDate from, QDate through) const
{
    LedgerBackend &backend = StoreInternal::backend(m_connection);
    const QList<RecurringTemplate> all = templates();
    // The recorded keys of all templates are read with one query and sorted by template here, so
    // the loop below asks the database nothing.
    QHash<qint64, QSet<QString>> done;
    for (const auto &row : backend.run(QString::fromUtf8(DonePeriods)))
        done[intOf(row[0], 0)].insert(row[1].toString());

    QList<DuePeriod> result;
    for (const RecurringTemplate &t : all) {
        if (!t.active)
            continue;
        const QSet<QString> recorded = done.value(t.id);
        // Recorded periods still use up the schedule's count: with a count of 3 and the first
        // period entered, two are left to list.
        for (const SchedulePeriod &p : Schedules::periods(t.schedule, from, through))
            if (!recorded.contains(p.key))
                result.append({t, p});
    }
    // The sort has to be stable: templates() delivers by id, and periods that fall on the same day
    // keep that order.
    std::stable_sort(result.begin(), result.end(),
                     [](const DuePeriod &a, const DuePeriod &b) { return a.period.due < b.period.due; });
    return result;
}

// The decisions are handled one after another. One whose template is gone or whose period is
// already recorded is counted in doneElsewhere and the rest go on, while a wrong amount or account
// throws and gives up the whole batch, including the decisions already handled.
RecurringEntries::Outcome RecurringEntries::confirm(const QList<PeriodDecision> &decisions,
                                                    const std::function<void()> &beforeCommit)
{
    Outcome outcome;
    if (decisions.isEmpty())
        return outcome;
    LedgerBackend &backend = StoreInternal::backend(m_connection);
    LedgerBackend::Transaction transaction(backend);
    const QString recordedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    QStringList tables;
    // The new entries whose template names an account, by table.
    QHash<QString, QHash<qint64, qint64>> entryAccounts;
    for (const PeriodDecision &d : decisions) {
        // The template is read again here, so kind, item, remark and account are those stored now;
        // only the period, its day and the amount come from the decision.
        const auto rows = backend.run(
            QStringLiteral("SELECT %1 FROM recurring_template WHERE id = ?").arg(QLatin1String(TemplateColumns)),
            {qlonglong(d.templateId)});
        if (rows.empty()) {
            ++outcome.doneElsewhere;
            continue;
        }
        const RecurringTemplate t = templateOf(rows.front());
        const bool enter = d.action == PeriodDecision::Action::Enter;
        // Only entering needs an amount and a usable account; a period can be skipped without
        // either.
        if (enter && d.amount <= 0)
            throw LedgerError(Kind::BadValue,
                              text("“%1”（%2）的金额应大于 0。").arg(t.item, d.due.toString(Qt::ISODate)));
        if (enter)
            requireAccount(t);
        const QString table = QString::fromLatin1(tableOf(t.kind));
        // The same value goes into the period's due_date and into the entry's date column.
        // EntryStands compares the two for equality, so writing them in different forms would make
        // the period due again at once. The DELETE below drops the "p." from EntryStands because
        // it names the table without an alias.
        const QVariant due = dateValue(d.due);
        // A period entered before whose entry is gone again is due: its row
        // makes way for the new one.
        backend.run(QStringLiteral("DELETE FROM recurring_period WHERE template_id = ? AND period = ? AND NOT "
                                   "(state = 'skipped' OR %1)")
                        .arg(QString::fromUtf8(EntryStands).replace(QLatin1String("p."), QString())),
                    {qlonglong(d.templateId), d.period});
        // Receives the number of rows the INSERT added. With DO NOTHING a period already recorded
        // gives 0 instead of an error, and the transaction can go on.
        qint64 added = 0;
        backend.run(QStringLiteral("INSERT INTO recurring_period (template_id, period, due_date, state, entry_table, "
                                   "amount, recorded_at) VALUES (?, ?, ?, ?, ?, ?, ?) "
                                   "ON CONFLICT (template_id, period) DO NOTHING"),
                    {qlonglong(d.templateId), d.period, due, QString::fromLatin1(enter ? "entered" : "skipped"),
                     enter ? QVariant(table) : QVariant(), enter ? QVariant(Money::toText(d.amount)) : QVariant(),
                     recordedAt},
                    &added);
        // A period listed twice in `decisions` also ends up here the second time, as the row of
        // the first still stands.
        if (added == 0) {
            // The key refused it: another program or computer recorded the
            // period first.
            ++outcome.doneElsewhere;
            continue;
        }
        // For a skipped period the row just inserted is the whole record; no entry follows.
        if (!enter) {
            ++outcome.skipped;
            continue;
        }
        // Both statements take amount, day, item and remark in the same order, so one call with
        // one list of values serves either table.
        const QString insert =
            t.kind == RecurringTemplate::Kind::Income
                ? QStringLiteral("INSERT INTO gain (本次进帐, 进帐时间, 进帐人, 备注) VALUES (?, ?, ?, ?) RETURNING id")
                : QStringLiteral(
                    "INSERT INTO expen (消费金额, 消费日期, 消费者, 备注) VALUES (?, ?, ?, ?) RETURNING id");
        const auto entry = backend.run(
            insert, {Money::toText(d.amount), due, t.item, t.remark.isEmpty() ? QVariant() : QVariant(t.remark)});
        const qint64 entryId = entry.empty() ? 0 : intOf(entry.front().front(), 0);
        // Until this link is set the row is "entered" without an entry, which EntryStands does not
        // accept: the period would be listed as due again and could be entered a second time.
        backend.run(QStringLiteral("UPDATE recurring_period SET entry_id = ? WHERE template_id = ? AND period = ?"),
                    {qlonglong(entryId), qlonglong(d.templateId), d.period});
        // Only collected here and written in one call after the loop. An account in this list also
        // means that requireAccount() has passed, so m_accounts is not null when that call is
        // made.
        if (t.account)
            entryAccounts[table].insert(entryId, *t.account);
        ++outcome.entered;
        if (!tables.contains(table))
            tables.append(table);
    }
    // The accounts in the same transaction and step as their entries.
    if (!entryAccounts.isEmpty())
        m_accounts->recordImport(entryAccounts, {});
    // A batch that only skips periods leaves the step without this label.
    if (outcome.entered > 0)
        m_connection.history()->labelStep(text("记入定期记录 %1 笔").arg(outcome.entered));
    // If the callback throws, commit() is not reached, and the entries, periods and accounts
    // written above are given up together.
    if (beforeCommit)
        beforeCommit();
    transaction.commit();
    // Announced after the commit, so whoever reads the tables again finds the new entries.
    // Skipping changes neither gain nor expen and announces nothing.
    if (!tables.isEmpty())
        m_connection.announceRewrite(tables);
    return outcome;
}
