#pragma once

#include "aggregates.h"
#include "foreignobjects.h"
#include "store/values/rowstore.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

class LedgerHistory;

// What a Dataset needs of the database its ledger is kept in, whichever it
// is: the SQLite file (SqliteBackend, the default, needing no server) or a
// PostgreSQL server (PgBackend in store/postgres). A LedgerConnection holds
// exactly one; the dataset reaches it through StoreInternal.
//
// Every operation throws LedgerError with the message for the user; the
// database is then as it was (a write's transaction is rolled back by
// rollback()).
//
// The same statement texts run on both; what differs is how a result says
// which table column a field comes from, how the table's key is found, how
// a row is matched for a change (SQLite's IS, PostgreSQL's IS NOT DISTINCT
// FROM) and how values travel (SQLite's storage classes; the server's text
// forms, an exact NUMERIC amount kept as its canonical decimal text, as the
// file holds it).
class LedgerBackend {
public:
    virtual ~LedgerBackend() = default;

    // One field of a result: its name and, when it is a plain column of a
    // table, that table and column (else both empty).
    struct Field {
        QString name;
        QByteArray table;
        QByteArray column;
    };

    // Runs a statement that reads. Its parameters are named (":b"), each
    // bound by name to the whole number its text spells (parameterValue());
    // a name without a text throws BadParameter, as does a positional one.
    // One statement only. Fills `fields` and appends every row to `rows`,
    // which is reset to the result's width first.
    virtual void read(const QString &sql, const QHash<QString, QString> &parameters, std::vector<Field> &fields,
                      RowStore &rows) = 0;

    // A reader of the ledger on a connection of its own, for a read that
    // goes on in another thread beside this connection's (start-up reads
    // both lists at once). Its read() is read()'s; it throws LedgerError in
    // the thread it runs in when it cannot read (a lock, a hot journal):
    // the caller then reads on the connection itself, which tells the user
    // why, or waits as a read does.
    class Reader {
    public:
        virtual ~Reader() = default;
        virtual void read(const QString &sql, const QHash<QString, QString> &parameters, std::vector<Field> &fields,
                          RowStore &rows) = 0;
    };
    // Made in the calling thread, used in one other thread at a time; null
    // when the back end has none (a server) or cannot make one now.
    virtual std::unique_ptr<Reader> reader() { return nullptr; }

    // The column of the table's single integer primary key, or empty when
    // it has none (or another kind of key).
    virtual QByteArray keyColumn(const QByteArray &table) = 0;

    // A write of one row, inside begin() ... commit().
    struct RowWrite {
        enum class Kind { Insert, Update, Delete };
        Kind kind = Kind::Insert;
        QByteArray table;
        // The columns given values (Insert: only those given; Update: only
        // those changed) and their values.
        std::vector<QByteArray> columns;
        std::vector<QVariant> values;
        // Update and Delete: the row as it was read, every column of the
        // table that the list holds (NULLs included). The row is changed
        // only when it still holds exactly these values; with `keyed`
        // false, the first such row.
        std::vector<QByteArray> matchColumns;
        std::vector<CellView> matchValues;
        bool keyed = true;
        // Insert and Update: the columns read back from the written row.
        std::vector<QByteArray> returning;
    };
    // Writes one row. Returns false when no row matched: another program
    // changed or deleted it since it was read. For Insert and Update,
    // `written` (as wide as `returning`) gets the row as now stored.
    virtual bool write(const RowWrite &write, RowStore &written) = 0;

    // Many new rows of one table at once, inside begin() ... commit() (an
    // import's entries). Every value is a bound parameter: its UTF-8 text,
    // or none for NULL, which a column of another type takes as its input
    // (the file's column affinity, the server's cast: "12.5" into NUMERIC,
    // "7" into an integer). `values` holds the rows one after the other,
    // columns.size() values each.
    struct RowsInsert {
        QByteArray table;
        std::vector<QByteArray> columns;
        std::vector<std::optional<QByteArray>> values;
        // When not empty: a row whose values in these columns (the table's
        // key) are already in the table replaces that row.
        std::vector<QByteArray> replaceOn;
        qsizetype rowCount() const { return columns.empty() ? 0 : qsizetype(values.size() / columns.size()); }
    };
    // Writes the rows. `keys`, when given, gets each new row's key, in the
    // order of the rows (the file: its rowid). Throws LedgerError when a row
    // is refused, with `failedRow` (when given) set to its index; the
    // transaction must then be rolled back.
    virtual void insertRows(const RowsInsert &insert, std::vector<qint64> *keys, qsizetype *failedRow) = 0;

    // One statement on the program's own tables beside gain and expen
    // (categories, accounts, budgets, ...), whose lists are not Datasets.
    // Written in the SQL both back ends share, with a `?` for each value,
    // bound in order to `values`: an invalid QVariant for NULL, a whole
    // number, or a text (an amount as its canonical decimal text; the
    // server takes each as its column's type). Returns the result's rows,
    // each value an invalid QVariant for NULL, a qlonglong for an integer,
    // and its text otherwise (an exact NUMERIC as its canonical decimal
    // text; keep a flag as the integer 0 or 1 and an amount as a decimal,
    // never a floating-point number, so that both back ends give the same
    // values). `changed`, when given,
    // gets the count of rows written. A write runs inside begin() ...
    // commit(). Throws LedgerError.
    using Rows = std::vector<std::vector<QVariant>>;
    virtual Rows run(const QString &sql, const std::vector<QVariant> &values = {}, qint64 *changed = nullptr) = 0;

    // Whether the program brings the ledger's own tables up to date itself
    // (the file: on open, after a checked backup; see store/schema), or
    // finds them made by whoever keeps the ledger (the server: its roles
    // may not make tables, scripts/pg-setup-ledger does).
    virtual bool makesItsOwnTables() const = 0;

    // Whether the ledger has a table of this name.
    virtual bool hasTable(const QByteArray &table) = 0;

    // Inside begin() ... commit(), before an import reads what the ledger
    // already holds: waits until no other program's import is under way on
    // this ledger, and keeps every later one waiting until this transaction
    // ends, so that an import's check for duplicates sees every entry an
    // earlier import wrote. The file's write transaction keeps every other
    // writer out already; a server, where other computers write entries
    // meanwhile, takes a lock that only imports take. A wait is told and
    // lasts at most the connection's busy timeout, as a lock on the file
    // does; then LedgerError::Kind::Busy is thrown.
    virtual void lockForImport() {}

    // The triggers, rules and views on the ledger's tables that this
    // program did not make (see ForeignObject), sorted by kind and name.
    virtual std::vector<ForeignObject> foreignObjects() = 0;

    // A row change in the transaction under way, by whatever made it: a
    // statement of this program or a trigger (or rule) it set off.
    struct RowChange {
        enum class Kind { Insert, Update, Delete };
        Kind kind = Kind::Insert;
        QByteArray table;
        qint64 key = 0; // the row's key (the file: its rowid)
    };
    // Inside begin() ... commit(): watchChanges() before writes, then
    // watchedChanges() gives the changes made to gain and expen since (the
    // file also gives those of its other tables with a rowid; a deletion of
    // a whole table at once may go unseen, so a watcher counts the rows as
    // well), and stops watching; rollback() stops it too. Nothing when the
    // ledger cannot tell them (a server without its history).
    virtual void watchChanges() = 0;
    virtual std::optional<std::vector<RowChange>> watchedChanges() = 0;

    // The ledger's undo history and recycle bin, made by the back end and
    // kept as long as it lives: the file's (FileHistory) or the server's.
    virtual LedgerHistory &history() = 0;

    // The chart sums (aggregates.h), each one statement on the ledger in
    // the back end's own dialect, with the same figures on both: the months
    // of a year, every year, and every item of one kind in a month (or the
    // whole year, month 0), in no particular order. Aggregates orders and
    // folds the items, and checks that the ledger is open. Throw LedgerError.
    virtual Aggregates::MonthTotals monthTotals(int year) = 0;
    virtual Aggregates::YearTotals yearTotals() = 0;
    virtual Aggregates::ItemTotals itemTotals(Aggregates::Kind kind, int year, int month) = 0;

    // The one transaction of a write. rollback() never throws and does
    // nothing when no transaction is open.
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;

    // begin() now, and rollback() when it goes out of scope unless
    // commit() was called: a write that throws or returns early leaves
    // nothing behind.
    class Transaction {
    public:
        explicit Transaction(LedgerBackend &backend) : m_backend(backend) { m_backend.begin(); }
        ~Transaction()
        {
            if (!m_done)
                m_backend.rollback();
        }
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;
        void commit()
        {
            m_backend.commit();
            m_done = true;
        }

    private:
        LedgerBackend &m_backend;
        bool m_done = false;
    };
};

// A ledger kept on a database server rather than in a file: a back end
// that makes and ends its own connection. LedgerConnection::useServer()
// takes one; the SQLite file needs none of this.
class ServerBackend : public LedgerBackend {
public:
    // Connects and checks that the database holds a ledger. Throws
    // LedgerError (cannot reach the server, login refused, not a ledger).
    virtual void open() = 0;
    virtual void close() = 0;
    // True between open() and close(), also while the server cannot be
    // reached and the connection is being made again.
    virtual bool isOpen() const = 0;
    // Where the ledger is, for messages and the window ("数据库 NAME（服务器 HOST）").
    virtual QString ledgerName() const = 0;
};
