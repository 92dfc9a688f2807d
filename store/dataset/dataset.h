#pragma once

#include "monthrows.h"
#include "monthsums.h"
#include "store/sqlite/ledgerbackend.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/statements.h"
#include "store/values/fieldkind.h"
#include "store/values/rowstore.h"
#include "store/values/storedvalue.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// A query result held in memory, with a current row and the record
// operations of a list: insert, edit, post, cancel and delete.
//
// The statement is a list of lines; its named parameters (":b") are bound
// by name, each to a text (see parameterValue()). open() runs it and copies
// every row (a static, client-side copy); later changes by others show only
// after the next open(). A post or delete is written to the table at once in
// its own transaction and is on disk (or committed on the ledger's server)
// when the call returns. Changes are
// checked optimistically: a row that another connection changed or deleted
// since it was read is not overwritten; the post fails with
// LedgerError::Kind::Conflict and the pending change stays as it was.
//
// Each field has a kind (FieldKind: text unless told otherwise). What a
// user types reaches the dataset as text (setFieldText), is read once by
// its field's kind and kept with its canonical value; a text the kind
// refuses is kept as typed with its refusal, and post() reports the first
// refusal and writes nothing. Every editor and the grid write this way.
//
// A pending insert or change ends on its own when the user moves on: to
// another row, to a new insert, to another list. settle() is that ending:
// an insert that no field was given a value is dropped (the user never
// typed into it), anything else is posted. post() always writes.
//
// Every operation that fails throws LedgerError and leaves the dataset in
// the state it had before the call (an open() that fails leaves it closed).
class Dataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Insert, Edit };
    Q_ENUM(State)

    explicit Dataset(LedgerConnection *connection, QObject *parent = nullptr);

    LedgerConnection *connection() const { return m_connection; }

    // The statement text, one entry per line. Changing it closes the dataset.
    QStringList sql() const { return m_sql; }
    void clearSql();
    void addSql(const QString &line);

    // The kind of the field of that name (case-insensitive), for every
    // statement this dataset runs from now on.
    void setFieldKind(const QString &name, FieldKind kind);
    FieldKind fieldKind(int field) const;

    // Binds a parameter by name (without the colon) to a text; the text is
    // converted when the statement runs. Bindings stay until clearSql().
    void setParameter(const QString &name, const QString &text);

    // Runs the statement and fills the rows. The current row is the first.
    void open();
    // Runs a statement of the catalogue as the pages do: close, clear the
    // statement, put it in as the one line, bind each parameter by name to
    // its text, open. Throws as open() does; the dataset then stays closed.
    void run(Statement statement, const QList<QPair<QString, QString>> &parameters = {});
    // run() of each of these datasets with its statement (no parameters),
    // the reads side by side when the process may use more than one core:
    // each after the first on a reader of the back end's own in a thread of
    // its own (LedgerBackend::reader()), the first meanwhile on the
    // connection. Then the datasets take their rows one
    // after the other, in the order given, with the signals of open(). A
    // read a reader could not do is done again on the connection. Throws as
    // run() does, at the first that fails; those before it are open.
    static void runTogether(const std::vector<std::pair<Dataset *, Statement>> &runs);
    // Drops the rows; a pending insert or change is thrown away.
    void close();
    bool isActive() const { return m_state != State::Inactive; }

    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Insert || m_state == State::Edit; }
    // True while open on a table that rows can be written to.
    bool canModify() const { return isActive() && !m_table.isEmpty(); }

    int fieldCount() const { return int(m_fields.size()); }
    QString fieldName(int field) const { return m_fields[std::size_t(field)].name; }
    // The field of that name (case-insensitive), or -1.
    int fieldIndex(const QString &name) const;
    // The field that holds the table's integer key, or -1.
    int keyField() const { return m_keyField; }

    int recordCount() const { return m_rows.rowCount(); }
    // The current row, or -1 when there is none.
    int currentRow() const { return m_current; }
    // Makes another row current; a pending insert or change is settled
    // first, and when its post fails the current row stays where it is.
    void setCurrentRow(int row);

    // The stored value of a cell, as read or last posted.
    CellView cell(int row, int field) const { return m_rows.cell(row, field); }
    // A cell as the user sees it: the pending value for the current row
    // while it is being inserted or changed, otherwise the stored one.
    QVariant value(int row, int field) const;
    QVariant fieldValue(int field) const { return value(m_current, field); }
    // The same cell as value() gives it, as a CellView (no QVariant for a
    // stored one), so that sorting, filtering and sums read the pending row
    // and the stored ones alike through StoredValue; `holder` keeps the
    // bytes of a pending value.
    CellView valueView(int row, int field, StoredValue::Holder &holder) const
    {
        // Inline: the grid reads a million cells this way when it sorts.
        if (row == m_current && isEditing())
            return pendingView(field, holder);
        return m_rows.cell(row, field);
    }
    // valueView() of `field` for `count` rows from `first`, into `out`: for
    // reading a whole column (the grid's amounts at a load).
    void valueViews(int field, int first, int count, CellView *out, StoredValue::Holder &holder) const
    {
        m_rows.cells(first, count, field, out);
        if (isEditing() && m_current >= first && m_current < first + count)
            out[m_current - first] = pendingView(field, holder);
    }
    // A cell as a user reads and edits it (FieldKinds::shown of its value:
    // an amount in canonical form); for a field of the pending row that
    // holds refused text, that text as typed.
    QString text(int row, int field) const;
    // Sets a field of the row being inserted or changed to a value, as it
    // is (a program's write: no kind applies).
    void setFieldValue(int field, const QVariant &value);
    // Takes what a user typed into a field of the row being inserted or
    // changed, read by the field's kind. Never throws for a refused text:
    // the text is kept, with its refusal, until it is typed over; the
    // field's value meanwhile is the stored one (NULL in a new entry).
    void setFieldText(int field, const QString &text);
    // Puts a suggestion into a field of the row being inserted, read as
    // setFieldText() reads it: post() saves it, but until something is typed
    // into another field, or another text into this one, it is no change
    // (hasChanges()), so an insert with nothing else is still dropped by a
    // move. Does nothing outside an insert.
    void offerFieldText(int field, const QString &text);
    // The refusal of what was typed into a field of the pending row, or "".
    QString refusal(int field) const;
    // Whether the pending row differs from what is stored: an insert with
    // any field given a value (other than an offered one) or refused text, a
    // change of any field.
    bool hasChanges() const;

    // Adds a blank row before the current one (insert) or at the end (append)
    // and makes it current, in state Insert. No field gets a value.
    void insert();
    void append();
    // Starts changing the current row (state Edit).
    void edit();
    // Writes the pending row to the table and returns to Browse. A field
    // holding refused text stops it: throws that refusal (BadValue) and
    // leaves everything as it is.
    void post();
    // Ends a pending insert or change as a move does: without changes it is
    // cancelled, otherwise posted (and a failed post throws, as post()).
    void settle();
    // Throws the pending insert or change away; after an insert, the row that
    // was current before is current again.
    void cancel();
    // Deletes the current row from the table (a pending insert is just dropped).
    void remove();
    // Names the history's step of the next write of this list (a post() or
    // a remove()) instead of the description of its change: another way in
    // than the window ("手机“妈妈的手机”添加 …"). The name is used once, by the
    // next write, whether it is written or refused.
    void labelNextWrite(const QString &label) { m_nextLabel = label; }
    // Runs `write` inside the transaction of the next post() that inserts a
    // row, after the row is written and before the commit, with the new
    // row's key: what belongs with the entry (its account, its item's
    // category) goes into the same transaction and the same step of the
    // history. When it throws, nothing of the post is written and post()
    // throws that. Used once, by the next write, whether it is written or
    // refused.
    void alsoInNextInsert(std::function<void(qint64 key)> write) { m_alsoInInsert = std::move(write); }

    // Brings the rows with these keys (values of keyField()) up to the file
    // after another writer changed them (an undo, a restore): each is read
    // again through the dataset's own statement and parameters; a row that
    // no longer matches leaves the list, one that now matches comes in
    // before the first row with a greater key, the others take the new
    // values. The current row stays on its entry while it is there.
    // Without a key field the whole statement runs again. While an entry is
    // being inserted or changed nothing is done and false is returned, so
    // that nothing typed is lost; call again once it is posted or cancelled.
    // Throws LedgerError as open() does; the rows are then as they were.
    bool refreshRows(const QList<qint64> &keys);

    // The whole table and one month of it, as the pages list them: the
    // whole table's statement (its one line, no parameters), the month's,
    // and the month statement's parameters that take the year and the month.
    struct TableAndMonth {
        Statement wholeTable = Statement::AllIncome;
        Statement month = Statement::IncomeOfMonth;
        QString yearParameter, monthParameter; // "b", "c"
        QString amountField, dateField;        // by name
    };
    // While the dataset lists the whole table, it keeps MonthSums of the
    // amount and date fields (made from the rows at the first monthSums()
    // after an open, then kept by every change of the rows: a post, a
    // delete, a refresh), and run() of the month statement lists the month
    // from the rows held instead of reading the table, keeping the whole
    // table's rows beside the month's for the next month. Either is done
    // only while the rows are sure to be the table's (see monthSums()); a
    // change made while a month is listed keeps the sums true but lets the
    // whole table's rows go, and the next month is read from the table.
    void keepTableAndMonth(const TableAndMonth &design);
    // The kept sums, when they are sure to be the table's: the dataset was
    // opened on the whole table's statement (and may list a month of it
    // since), and no change to the table has been announced on the
    // connection since the rows were read or brought up to date that they
    // have not taken in (another list's post, a change that a list busy
    // with an entry has not taken in yet), nor another program's change
    // (LedgerConnection::changedElsewhere) since the rows were read, nor
    // has another program committed to the file since the connection last
    // looked. Otherwise
    // null, and the ledger is to be asked. Rows being inserted or changed
    // count as stored.
    const MonthSums *monthSums();

signals:
    // The rows were replaced: opened or closed.
    void reset();
    void rowInserted(int row);
    void rowRemoved(int row);
    // A row's values, stored or pending, changed.
    void rowChanged(int row);
    void currentChanged(int row);
    void stateChanged(Dataset::State state);
    // post() has written this row (it is current, in Browse).
    void posted(int row);

private:
    struct Field {
        QString name;
        QByteArray originColumn; // empty when not a column of the table
    };

    void requireActive() const;
    // The rest of open() once the statement's result is read.
    void take(const std::vector<LedgerBackend::Field> &result, RowStore &&rows);
    CellView pendingView(int field, StoredValue::Holder &holder) const;
    void insertAt(int row);
    void writeRow(LedgerBackend::RowWrite &write);
    // The key of the row a write returned (throws when it has none).
    qint64 writtenKey(const RowStore &written) const;
    void setState(State state);
    // A stored row comes into the kept sums (+1) or leaves them (-1).
    void countRow(int row, int sign);
    // Whether the statement is the whole table's, as keepTableAndMonth() names it.
    bool listsWholeTable() const;
    // run() of the month statement from the rows held; false when it
    // cannot be sure of them, and the statement is to run.
    bool listMonthFromRows(Statement statement, const QList<QPair<QString, QString>> &parameters);
    // A change while a month is listed: the whole table's rows held beside
    // it are no longer the table's.
    void dropWholeRows();
    // Whether the kept sums follow every change announced for the table.
    bool sumsInStep() const;
    void markSumsInStep();

    LedgerConnection *m_connection;
    QStringList m_sql;
    QHash<QString, QString> m_parameters;

    State m_state = State::Inactive;
    std::vector<Field> m_fields;
    QByteArray m_table;
    QString m_nextLabel;                        // see labelNextWrite()
    std::function<void(qint64)> m_alsoInInsert; // see alsoInNextInsert()
    int m_keyField = -1;
    RowStore m_rows;
    int m_current = -1;
    std::vector<QVariant> m_buffer; // the pending row while inserting or editing
    // Per field of the pending row, what was typed and its refusal
    // (empty: accepted); null when nothing was typed into the field.
    struct Typed {
        QString text;
        QString refusal;
        bool present = false;
        bool offered = false; // by offerFieldText(), not typed
    };
    std::vector<Typed> m_typed;
    int m_formerRow = -1;              // the current row before an insert, for cancel()
    QHash<QString, FieldKind> m_kinds; // by lower-case field name

    // The kept sums (keepMonthSums()).
    struct SumsKeeping {
        std::optional<TableAndMonth> design;
        int amountField = -1, dateField = -1; // -1: not kept for the rows now held
        bool built = false;                   // made from the rows held
        quint64 seenChanges = 0;              // the table's change count they follow
        bool missedElsewhere = false;         // another program's change seen since the open
        MonthSums sums;
        // While a month is listed from the rows held: the whole table's.
        std::optional<RowStore> wholeRows;
        // The rows of wholeRows by month: made at the first month listed
        // from the whole table's rows, and gone with them (any change made
        // while a month is listed), so that the next months listed from
        // them read no date again.
        MonthRows monthRows;
    };
    SumsKeeping m_kept;
};
