#pragma once

#include "schedule.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

class AccountBook;
class LedgerConnection;

// A recurring entry: what it enters into the ledger each period, and when.
struct RecurringTemplate {
    enum class Kind { Income, Expense };
    qint64 id = 0; // 0: not stored yet
    Kind kind = Kind::Expense;
    // In units of 1/10000 (Money); none: the amount is asked each time.
    std::optional<std::int64_t> amount;
    QString item;
    QString remark;
    // The account its entries go into (AccountBook); none: the default
    // account, or a ledger without accounts in use.
    std::optional<qint64> account;
    Schedule schedule;
    bool active = true;
};

// A period of a template that has come due (or, for the month ahead, will).
struct DuePeriod {
    RecurringTemplate entry; // the template as it stands now
    SchedulePeriod period;
};

// What the user decided for one due period.
struct PeriodDecision {
    qint64 templateId = 0;
    QString period; // SchedulePeriod::key
    QDate due;
    enum class Action { Enter, Skip };
    Action action = Action::Enter;
    // Enter: the amount to enter (the template's, or the one typed).
    std::int64_t amount = 0;
};

// The recurring entries of an open ledger (its part "planning", see
// planningpart.h): the templates, and which of their periods are due.
//
// A period is entered at most once. Entering writes the entry and the
// period's row in recurring_period in one transaction, and that table's
// primary key (template_id, period) refuses a second row: when two
// computers confirm the same period at once, or the program is stopped
// between the confirmation and the write, the ledger holds the period
// entered once or not at all, never twice. A period whose entry is gone
// again (undone, deleted by hand) counts as due, so undoing the step of an
// entry brings its period back to the list; a skipped period stays skipped.
//
// The day is always passed in (`today`): nothing here reads the clock, so
// a clock set back lists no period twice (the record is in the ledger, not
// in the time).
class RecurringEntries {
public:
    explicit RecurringEntries(LedgerConnection &connection) : m_connection(connection) {}

    // The family's accounts while the ledger has them in use (its part
    // "accounts" available), else null: confirm() writes each entry's
    // account through it, save() checks a template's account with it. The
    // book must outlive this object or be taken back (null) before.
    void useAccounts(AccountBook *book) { m_accounts = book; }
    AccountBook *accounts() const { return m_accounts; }

    // Every template, in the order they were made. Throws LedgerError.
    QList<RecurringTemplate> templates() const;

    // Why the template cannot be stored, in Chinese, or empty (see
    // Schedules::problem(); an empty item; an amount of zero or below).
    static QString problem(const RecurringTemplate &entry);

    // Stores a new template (id 0; returns its new id) or changes one. Once
    // a period of a template has been entered or skipped, its kind of
    // schedule (and, every N days, its N and start, which give the periods'
    // days) can no longer change: throws LedgerError (BadValue) that says
    // to end it and make a new one. Throws LedgerError (BadValue) with
    // problem() as well, and (with accounts in use) for an account that is
    // gone or closed.
    qint64 save(const RecurringTemplate &entry);
    // Removes a template and the record of its periods; the entries it
    // made stay in the ledger.
    void remove(qint64 id);

    // The periods of the active templates that fall on or before `today`
    // and are neither entered nor skipped, every one since the start
    // (periods missed while the program was closed too), by day, then by
    // template.
    QList<DuePeriod> due(QDate today) const;
    // The same for the periods that fall from `from` to `through`.
    QList<DuePeriod> dueBetween(QDate from, QDate through) const;

    struct Outcome {
        int entered = 0;
        int skipped = 0;
        // Periods another program or computer had entered or skipped
        // meanwhile (or whose template it removed): left as they were.
        int doneElsewhere = 0;
    };
    // Enters or skips the periods, all in one transaction (one step of the
    // history, "记入定期记录 N 笔"): each entry dated the day of its period,
    // with the template's item and remark, into the template's account
    // (AccountBook::recordImport, in the same transaction and step: undo
    // takes the entry and its account back together). A template whose
    // account is gone or closed, or that names one while the ledger has no
    // accounts in use (useAccounts), is refused (LedgerError BadValue or
    // State): its entry would land in another account unseen.
    // `beforeCommit`, when given, is called inside the transaction after
    // every write, before the commit. Throws LedgerError; nothing is written
    // then.
    Outcome confirm(const QList<PeriodDecision> &decisions, const std::function<void()> &beforeCommit = {});

private:
    // The template's account for a new entry: refuses one that is gone or
    // closed, or any while no accounts are in use.
    void requireAccount(const RecurringTemplate &entry) const;

    LedgerConnection &m_connection;
    AccountBook *m_accounts = nullptr;
};
