#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

struct S_MdbTableDef;

// One value of a Jet table as it is stored. Only the kinds a ledger can use
// are decoded; any other column reads as Unsupported.
struct JetCell {
    enum Kind { Null, Integer, Money, Double, Single, Decimal, Date, Text, Bool, Unsupported };
    Kind kind = Null;
    std::int64_t integer = 0;        // Integer, Bool (0/1); Money in units of 1/10000
    double real = 0;                 // Double, Date (the raw day count)
    float single = 0;                // Single
    bool negative = false;           // Decimal: sign,
    unsigned __int128 magnitude = 0; //          magnitude,
    int scale = 0;                   //          and scale
    QString text;                    // Text and Memo, decoded from the stored bytes
    int replaced = 0;                // characters of the text that could not be decoded
};

// A Microsoft Jet (Access) database file opened for reading with libmdb;
// the file is never written. Table and column names are compared without
// regard to case.
class JetFile {
public:
    struct Column {
        QString name;
        int type = 0;     // libmdb's MDB_* type
        QString typeName; // in Chinese, for messages
    };

    // Whether the file starts as a Jet or ACE database does (the bytes
    // 00 01 00 00 and "Standard Jet DB" or "Standard ACE DB").
    static bool looksLikeJet(const QString &path);

    // Opens the file and reads its catalogue. Throws LedgerError with a
    // message that names the file: NotALedger for a file that is not a Jet
    // database, damaged, cut off or encrypted; FileNotFound, NotAFile.
    explicit JetFile(const QString &path);
    ~JetFile();
    JetFile(const JetFile &) = delete;
    JetFile &operator=(const JetFile &) = delete;

    QString path() const { return m_path; }
    // "Access 97（Jet 3）", "Access 2000–2003（Jet 4）", "Access 2007 及以后（ACE）".
    QString formatName() const;
    bool isJet3() const;
    // The code page Jet 3 texts are read in.
    QByteArray codePage() const { return m_codePage; }

    // The user tables, as named in the file.
    QStringList tableNames() const { return m_tables; }

    // A table being read from the start, in the order its rows are stored.
    class Table {
    public:
        ~Table();
        QString name() const { return m_name; }
        const std::vector<Column> &columns() const { return m_columns; }
        // The column of that name (case-insensitive), or -1.
        int columnIndex(const QString &name) const;
        // The number of rows the table's definition records.
        qint64 recordedRows() const;
        // Reads the next row's values of the columns in `wanted` into
        // `cells` (same order). False at the end. Throws LedgerError
        // (NotALedger) when a value cannot be read.
        bool next(const std::vector<int> &wanted, std::vector<JetCell> &cells);

    private:
        friend class JetFile;
        Table(JetFile *file, S_MdbTableDef *table, const QString &name);
        JetCell decode(int column, bool isNull, int start, int size);
        QByteArray memoBytes(int start, int size);

        JetFile *m_file;
        S_MdbTableDef *m_table;
        QString m_name;
        std::vector<Column> m_columns;
        std::vector<unsigned char> m_fields; // MdbField array
    };

    // Opens a table by name (case-insensitive); null when there is none.
    std::unique_ptr<Table> table(const QString &name);

    // The LedgerError for a fault found while reading, naming the file.
    [[noreturn]] void fail(const QString &what) const;

private:
    QString m_path;
    struct Handle; // libmdb's handle, which C++ cannot name ahead
    Handle *m_handle = nullptr;
    QByteArray m_codePage;
    QStringList m_tables;
};
