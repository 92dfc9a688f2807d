#pragma once

#include "balanceindex.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class LedgerBackend;
class LedgerConnection;
class LedgerHistory;

// The family's accounts in an open ledger whose "accounts" part is
// available (LedgerSchema::available, see accountspart.h): the accounts
// themselves, which account each entry belongs to, the transfers between
// them, their balances, what the statements' payment texts stand for, and
// the reconciliations against the bank.
//
// The same on the file and on the server: every statement goes through
// LedgerBackend::run(), every write is one transaction. Amounts are Money
// units (1/10000), never floating point; a balance is exact.
//
// Every refusal and failure throws LedgerError with its message in Chinese:
// BadValue for input the family must correct (a transfer from an account
// to itself, to or from a closed account, an amount of 0 or beyond what an
// entry holds, an opening date after the account's first entry, a name
// already taken), State for what needs an answer first (deleting an account
// that has entries without saying where they go), and what the ledger
// reports.
//
// Every change is one step of the ledger's history (undo takes it back),
// recorded with the part's rows (LedgerHistory::recordRowChange).
//
// An entry belongs to the default account unless entry_account names
// another, so an entry of an older ledger or one the sqlite3 shell adds
// belongs there. A row of entry_account whose entry is gone never counts
// (balances and lists join it to its entry), and whenever this program
// sees the entries change it is set aside (entry_account_gone) with the
// entry's values as the recycle bin keeps them: an entry that comes back
// under that key with those values (an undone deletion, a restore from the
// bin) gets its account back, and a later, other entry under the same key
// does not inherit it.
class AccountBook : public QObject {
    Q_OBJECT
public:
    struct Account {
        qint64 id = 0;
        QString name;
        QString kind;
        qint64 openingUnits = 0;
        QDate openingDate; // invalid: from the beginning
        bool closed = false;
        bool isDefault = false;
    };
    struct Transfer {
        qint64 id = 0;
        qint64 from = 0;
        qint64 to = 0;
        qint64 units = 0; // positive
        QDate date;
        QString remark;
    };
    // An entry or a transfer as an account sees it.
    struct Movement {
        QString table; // "gain", "expen" or "account_transfer"
        qint64 id = 0;
        QString dateText;
        QDate date;           // invalid when the text cannot be read
        qint64 units = 0;     // signed: positive is money into the account
        bool readable = true; // false: an amount the sums leave out
        QString item;         // the item, or for a transfer "转入自 X" / "转出到 X"
        QString remark;
    };
    struct Reconciliation {
        qint64 id = 0;
        QDate date;
        qint64 balanceUnits = 0;
    };
    // What a reconciliation would find for an account on a date.
    struct ReconcileCheck {
        __int128 ledgerBalance = 0;
        qint64 bankUnits = 0;
        __int128 difference = 0; // bank − ledger
        std::optional<Reconciliation> last;
        QList<Movement> unreconciled; // up to the date, not yet covered
    };
    // A reconciled entry or transfer changed since: how, for the user.
    struct Flagged {
        QString table;
        qint64 id = 0;
        qint64 account = 0;
        QString what; // "金额由 12.5 改为 13", "已删除", ...
    };

    // The kinds offered for a new account.
    static QStringList kinds();

    // Reads nothing yet; `connection` must outlive the book. Follows the
    // connection's change signals to drop what it keeps.
    explicit AccountBook(LedgerConnection *connection, QObject *parent = nullptr);
    ~AccountBook() override;

    // The accounts, the default first, then by id.
    QList<Account> accounts() const;
    std::optional<Account> account(qint64 id) const;
    std::optional<Account> accountNamed(const QString &name) const;
    Account defaultAccount() const;

    // Adds an account; `opening` is an amount text ("" is 0). Returns its id.
    qint64 addAccount(const QString &name, const QString &kind, const QString &opening = QString(),
                      const QDate &openingDate = QDate());
    // Changes name, kind, opening balance and date, closed. Refuses an
    // opening date after the account's first entry or transfer.
    void updateAccount(const Account &account);
    // How many entries and transfers the account has.
    qint64 movementCount(qint64 account) const;
    // Deletes an account. Its entries, transfers and remembered payment
    // texts go to `moveTo`; without it an account with entries is refused
    // (State). Transfers between the two are deleted: within one account
    // they move nothing. The default account cannot be deleted.
    void deleteAccount(qint64 account, std::optional<qint64> moveTo = std::nullopt);

    // The account of an entry ("gain" or "expen").
    qint64 accountOf(const QString &table, qint64 entryId) const;
    // The accounts of many entries, only those not the default.
    QHash<qint64, qint64> accountsOf(const QString &table) const;
    // Puts entries into an account; a closed one is refused.
    void setAccount(const QString &table, const QList<qint64> &entryIds, qint64 account);

    // The transfers, newest date first.
    QList<Transfer> transfers() const;
    // Adds or changes (id != 0) a transfer; `amount` is the text typed.
    qint64 saveTransfer(qint64 id, qint64 from, qint64 to, const QString &amount, const QDate &date,
                        const QString &remark);
    void deleteTransfer(qint64 id);
    // The checks saveTransfer makes, for a window to say before it saves:
    // the refusal, or empty.
    QString transferProblem(qint64 from, qint64 to, const QString &amount, const QDate &date) const;

    // The balance of an account at the end of a day: its opening balance
    // (from its opening date) + income − expense ± transfers up to then.
    __int128 balance(qint64 account, const QDate &day) const;
    // Every account's balance, and their sum, at the end of a day.
    QHash<qint64, __int128> balances(const QDate &day) const;
    __int128 total(const QDate &day) const;
    // Each account's balance at the end of each month from `first` to
    // `last` (the first days of the months): one row per month.
    std::vector<QHash<qint64, __int128>> monthEndBalances(const QDate &first, const QDate &last) const;
    // Entries of the account whose date cannot be read: left out of its balances.
    qint64 undatedCount(qint64 account) const;
    // The first month with a movement of any account (invalid when none).
    QDate firstMovement() const;

    // The accounts the statements' payment texts were said to be.
    QHash<QString, qint64> paymentAccounts() const;
    void rememberPayment(const QString &payment, qint64 account);

    // Writes an import's accounts inside the caller's transaction: the
    // entries' accounts, and the transfers with the statement's key of each.
    struct ImportedTransfer {
        qint64 from = 0;
        qint64 to = 0;
        qint64 units = 0;
        QDate date;
        QString remark;
        QString key;
    };
    void recordImport(const QHash<QString, QHash<qint64, qint64>> &entryAccounts,
                      const QList<ImportedTransfer> &transfers);
    // The statement keys of the transfers imported before.
    QSet<QString> importedTransferKeys() const;

    // Reconciling an account against the balance the bank shows on a day.
    ReconcileCheck checkReconcile(qint64 account, const QDate &day, qint64 bankUnits) const;
    // Marks the account's movements up to the day reconciled, when the
    // ledger's balance is the bank's; refused (BadValue) otherwise.
    void reconcile(qint64 account, const QDate &day, qint64 bankUnits);
    std::optional<Reconciliation> lastReconciliation(qint64 account) const;
    // Reconciled movements changed, moved or deleted since.
    QList<Flagged> changedSinceReconciled(std::optional<qint64> account = std::nullopt) const;

    // The movements of an account up to a day (all when invalid), oldest first.
    QList<Movement> movements(qint64 account, const QDate &until = QDate()) const;

    // A date text of an entry as a day: "YYYY-M-D" with or without a time.
    static QDate dayOf(const QString &text);

signals:
    // After the accounts, the transfers or the entries' accounts changed.
    void changed();

private:
    LedgerBackend &backend() const;
    LedgerHistory &history() const;
    const BalanceIndex &index() const;
    void dropIndex();
    // Takes these entries anew into the kept balances, as they are now.
    void followEntries(const QHash<QString, QSet<qint64>> &rows);
    // After a change of the entries or the part's tables: keeps what can be
    // followed row by row, drops what cannot.
    void onChange(const QStringList &tables, bool anyChange);
    // Sets orphans aside and revives those whose entries came back: among
    // the rows keyed in `among`, or everywhere when it is not given.
    void purgeOrphans(const std::optional<QHash<QString, QSet<qint64>>> &among);
    // After a write of the book: `what` says what the balances lose.
    enum class Kept { Everything, AllButTransfers, Nothing };
    void afterWrite(Kept kept);
    Account requireAccount(qint64 id) const;
    void requireOpen(const Account &account) const;
    qint64 parseAmount(const QString &text, const QString &what) const;

    LedgerConnection *m_connection;
    // The kept balances, with the accounts they were made with (an entry
    // naming another account counts in the default one).
    mutable std::unique_ptr<BalanceIndex> m_index;
    mutable QSet<qint64> m_indexAccounts;
    mutable qint64 m_indexDefault = 0;
    mutable bool m_transfersStale = false;
    // The rows of gain and expen announced with their keys since the last
    // change looked at, how many such announcements came, and each table's
    // announcement count then (LedgerConnection::changeCount()): when the
    // count went up by exactly the announcements with keys, every change
    // is known row by row.
    QHash<QString, QSet<qint64>> m_pendingRows;
    QHash<QString, quint64> m_keyedAnnouncements;
    QHash<QString, quint64> m_seenChanges;
    bool m_orphansLooked = false; // once after opening, everywhere
};
