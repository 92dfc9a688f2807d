#pragma once

#include "monthtotals.h"
#include "pairedphones.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class AccountBook;
class Dataset;
class LedgerConnection;
class LedgerSchema;

// The ledger as a phone reaches it: its entries go in by the same path as
// one typed in the window (a Dataset's insert and post: one transaction,
// one step of the history, named after the phone), and the window's lists
// take the new row at once. Everything runs in the thread the connection
// lives in.
class PhoneLedger : public QObject {
    Q_OBJECT
public:
    enum class Kind { Income, Expense };

    // An entry as the phone's page shows it.
    struct Entry {
        Kind kind = Kind::Expense;
        qint64 key = 0;
        QString amount; // as the window shows it ("23.5")
        QString date;   // "2027-01-04"
        QString item;
        QString remark;
    };

    // Works on `connection`'s ledger; `incomeList` and `expenseList` (the
    // window's, either may be null) follow every entry added or taken back:
    // a list busy with an entry being typed takes it once that is saved or
    // thrown away.
    PhoneLedger(LedgerConnection *connection, Dataset *incomeList, Dataset *expenseList, QObject *parent = nullptr);
    ~PhoneLedger() override;

    // A category or an account the page offers.
    struct Choice {
        qint64 id = 0;
        QString name; // a category's whole path: "餐饮 › 外卖"
    };

    // The ledger's parts beyond gain and expen: what the schema says is
    // available now (it may change while the page is served, as a part is
    // made at its first use) decides whether the page offers categories and
    // accounts. Either may be null: then neither is offered.
    void useParts(const LedgerSchema *schema, AccountBook *accounts);
    bool hasCategories() const;
    bool hasAccounts() const;
    // The category tree of the kind, parents before children (none without categories).
    QList<Choice> categories(Kind kind);
    // The category each filed item is under.
    QHash<QString, qint64> filings(Kind kind);
    // The accounts an entry may go to (the open ones, the default first).
    QList<Choice> openAccounts();
    qint64 defaultAccount();

    // Which ledger this is, as PhoneEntryRef::ledger keeps it.
    QString ledgerName() const;
    static QString tableOf(Kind kind);

    // Adds an entry from the phone named `phoneName`. The amount and the
    // date are read as the window reads them; an empty amount or date is
    // refused. With `category`, a new item (one not filed yet) is filed
    // under it; with `account`, the entry goes to that account. Both are
    // ids the phone sent: each is looked up in the ledger, inside the
    // write, and refused when it is not there (or the account is closed,
    // or the item is filed under another category). The entry, its account
    // and its item's filing are one transaction and one step of the
    // history. Returns where the entry is. Throws LedgerError with the
    // message for the phone (BadValue for what was typed or chosen, or
    // what the ledger reports); nothing is written then.
    PhoneEntryRef add(Kind kind, const QString &phoneName, const QString &amount, const QString &date,
                      const QString &item, const QString &remark, std::optional<qint64> category = std::nullopt,
                      std::optional<qint64> account = std::nullopt);

    // Deletes the entry again, as the window deletes one: one step of the
    // history named after the phone, the row in the recycle bin. Throws
    // LedgerError: Conflict when it was changed or deleted since.
    void takeBack(const PhoneEntryRef &entry, const QString &phoneName);

    // The entries of `refs` (of this ledger) dated in that month, as they
    // now stand, newest first; those no longer there are left out.
    QList<Entry> entries(const QList<PhoneEntryRef> &refs, int year, int month);
    // Whether the entry is still in the ledger.
    bool exists(const PhoneEntryRef &entry);

    // The month's totals of the whole ledger, as the statistics page shows
    // them ("0" for none): the statistics statements' own result, read once
    // and kept until the table changes (an entry added here is added in).
    QString monthTotal(Kind kind, int year, int month);

    // The items typed most often, for the page's completion, at most `limit`.
    QStringList items(Kind kind, int limit = 200);

signals:
    // An entry was added or taken back.
    void changed(const PhoneEntryRef &entry);

private:
    void follow(const QString &table, qint64 key);
    // Adds the entry just written to the kept total of its month, read by
    // the ledger's own sum and date reading, as the statements read it.
    void addToTotals(const QString &table, qint64 key);
    void openRow(Dataset &list, const QString &table, qint64 key);

    LedgerConnection *m_connection;
    const LedgerSchema *m_schema = nullptr;
    QPointer<AccountBook> m_accounts;
    QPointer<Dataset> m_incomeList;
    QPointer<Dataset> m_expenseList;
    std::unique_ptr<Dataset> m_writer;
    std::unique_ptr<Dataset> m_reader;
    MonthTotals m_totals;
    QString m_totalsLedger; // the ledger m_totals are of
    QString m_writing;      // the table of the entry being added here, while it is
};
