#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

struct pg_result;

// The type identifiers of the server's built-in types that the ledger uses
// (fixed by PostgreSQL for every server; libpq's headers leave them to the
// server's development files).
namespace PgType {
inline constexpr unsigned Bool = 16;
inline constexpr unsigned Bytea = 17;
inline constexpr unsigned Int8 = 20;
inline constexpr unsigned Int2 = 21;
inline constexpr unsigned Int4 = 23;
inline constexpr unsigned Text = 25;
inline constexpr unsigned Oid = 26;
inline constexpr unsigned Float4 = 700;
inline constexpr unsigned Float8 = 701;
inline constexpr unsigned Numeric = 1700;
} // namespace PgType

// One bound parameter of a statement: its type and its text (the server's
// input form), or NULL. Values only ever travel as parameters, apart from
// the statement's text.
struct PgParam {
    unsigned type = PgType::Text;
    std::optional<QByteArray> text;

    static PgParam bigint(std::int64_t value) { return {PgType::Int8, QByteArray::number(qlonglong(value))}; }
    static PgParam string(const QString &value) { return {PgType::Text, value.toUtf8()}; }
    // An exact decimal amount in its text ("1250.5", "-0.01").
    static PgParam numeric(const QString &value) { return {PgType::Numeric, value.toUtf8()}; }
    static PgParam null(unsigned type = PgType::Text) { return {type, std::nullopt}; }
};

// The rows of one statement's result, in the server's text form.
class PgResult {
public:
    PgResult() = default;
    explicit PgResult(pg_result *result);

    int rowCount() const;
    int columnCount() const;
    QString columnName(int column) const;
    unsigned columnType(int column) const;
    // The column of that name (as the server spells it), or -1.
    int columnIndex(const QString &name) const;

    // A value as the SQLite back end gives it: an invalid QVariant for NULL,
    // qlonglong for an integer column, an amount (NUMERIC) as its canonical
    // decimal text (see canonicalDecimal()), any other value as its text.
    QVariant value(int row, int column) const;
    bool isNull(int row, int column) const;
    // A value's text as the server sent it (empty for NULL).
    std::string_view raw(int row, int column) const;

    // Where a column comes from when it is a plain column of a table: the
    // table's identifier (0 otherwise) and the column's number in it.
    unsigned columnTable(int column) const;
    int columnTableColumn(int column) const;

    // Rows that an INSERT, UPDATE or DELETE touched.
    qint64 affectedRows() const;

private:
    std::shared_ptr<pg_result> m_result;
};

// The canonical text of an exact decimal as the server writes it: the
// trailing zeros of the decimals and a bare '.' dropped ("8500.0000" ->
// "8500", "-0.5000" -> "-0.5", "0.0000" -> "0"); the text the program's
// SQLite sum() gives for the same amount. Anything else is returned as it is.
QString canonicalDecimal(const QByteArray &serverText);
