#include "exporter.h"

#include "formulaguard.h"
#include "statementvalues.h"
#include "store/sqlite/ledgerbackend.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/storeinternal.h"
#include "store/values/money.h"
#include "transfererror.h"
#include "workbooknumbers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <csv.h>
#include <xlsxwriter.h>

namespace Exporter {

namespace {

// Gives a cell as text: NULL becomes an empty string, stored text is decoded as UTF-8, and numbers
// and blobs go through QVariant.
QString cellText(const RowStore &rows, int row, int column)
{
    const CellView c = rows.cell(row, column);
    if (c.type == CellView::Text)
        return QString::fromUtf8(c.bytes.data(), qsizetype(c.bytes.size()));
    return c.isNull() ? QString() : c.toVariant().toString();
}

// An amount the program reads is written in its canonical form, a plain
// decimal that is never a formula, negative ones too ("-12.5"): a
// spreadsheet takes it as the number it is. Any other text is guarded.
QString amountCell(const QString &amount) { return Money::parse(amount) ? amount : FormulaGuard::guarded(amount); }

QByteArray csvField(const QString &text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    // The worst case is a field made of quotes only: each is doubled, and two more enclose the
    // field. An empty field takes exactly the two enclosing quotes.
    out.resize(in.size() * 2 + 2);
    const size_t n = csv_write(out.data(), size_t(out.size()), in.constData(), size_t(in.size()));
    out.resize(qsizetype(n));
    return out;
}

// Counts the digits from the first nonzero one on, with zeros at the end included: "-0.50" gives
// 2, "120.50" gives 5 and "0.00" gives 0.
int significantDigits(const QString &amount)
{
    QString digits = amount;
    digits.remove(QLatin1Char('-'));
    digits.remove(QLatin1Char('.'));
    while (digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    return int(digits.size());
}

TransferError cannotWrite(const QString &path, const QString &detail)
{
    return TransferError(Message{MessageId::ExportFileNotWritable, {QDir::toNativeSeparators(path)}}, detail);
}

QStringList row(const Entry &e, Kinds kinds)
{
    QStringList r;
    if (kinds == Kinds::Both)
        r << ImportText::kindName(e.kind);
    r << amountCell(e.amount) << FormulaGuard::guarded(e.date) << FormulaGuard::guarded(e.item)
      << FormulaGuard::guarded(e.remark);
    return r;
}

void writeCsv(const QString &path, Kinds kinds, const std::vector<Entry> &entries)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw cannotWrite(path, file.errorString());
    QByteArray out = "\xEF\xBB\xBF";
    auto line = [&](const QStringList &fields) {
        for (int i = 0; i < fields.size(); ++i) {
            if (i)
                out += ',';
            out += csvField(fields.at(i));
        }
        out += "\r\n";
        // Hands the text over in pieces of about 1 MiB, so a long export is not held in memory as
        // a whole.
        if (out.size() > (1 << 20)) {
            file.write(out);
            out.clear();
        }
    };
    line(captions(kinds));
    for (const Entry &e : entries)
        line(row(e, kinds));
    file.write(out);
    // The results of write() need no check of their own: QSaveFile remembers a failed write, and
    // commit() then fails and leaves the target alone.
    if (!file.commit())
        throw cannotWrite(path, file.errorString());
}

// Declared after the temporary file in writeXlsx(), so that when an exception passes through, the
// workbook is closed first and the file it wrote is removed after it.
struct Workbook {
    lxw_workbook *book = nullptr;
    ~Workbook()
    {
        if (book)
            workbook_close(book); // only after a failure: frees what it holds
    }
};

void check(lxw_error error, const QString &path)
{
    if (error != LXW_NO_ERROR)
        throw cannotWrite(path, QString::fromUtf8(lxw_strerror(error)));
}

// A workbook's cell holds at most this many characters (UTF-16 units, as
// a spreadsheet counts them); a longer text is cut to it, the mark included.
constexpr qsizetype CellLimit = 32767;
const QString ShortenedMark = QStringLiteral("…（已截短）");

// The amounts' decimal format: at least the cents, and every decimal the
// amount has (four at most), so that 0.0001 shows as it is stored.
constexpr char AmountFormat[] = "0.00##";

// "B2:B7": the amounts of the entries, 0-based rows `from` to `to`.
QString range(int column, lxw_row_t from, lxw_row_t to)
{
    const QString letter(QChar(u'A' + column));
    return letter + QString::number(from + 1) + u':' + letter + QString::number(to + 1);
}

// The text a workbook gets for an amount: the exact decimal when a
// spreadsheet's number keeps it (15 significant digits), else the shortest
// text that reads back as the same double.
QByteArray numberText(__int128 units, double value)
{
    const QString exact = Money::toText(units);
    return significantDigits(exact) <= 15 ? exact.toLatin1() : WorkbookNumbers::shortest(value);
}

int writeXlsx(const QString &path, Kinds kinds, const std::vector<Entry> &entries)
{
    // libxlsxwriter writes the whole file at workbook_close(); it goes to a
    // temporary name beside the target first.
    const QFileInfo target(path);
    QTemporaryFile temp(target.absoluteDir().filePath(QStringLiteral(".ledgora-export-XXXXXX.xlsx")));
    if (!temp.open())
        throw cannotWrite(path, temp.errorString());
    const QByteArray tempName = QFile::encodeName(temp.fileName());
    temp.close();

    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    Workbook wb;
    wb.book = workbook_new_opt(tempName.constData(), &options);
    if (!wb.book)
        throw cannotWrite(path, QStringLiteral("workbook_new_opt failed"));
    const QByteArray sheetName = (kinds == Kinds::Income    ? QStringLiteral("收入")
                                  : kinds == Kinds::Expense ? QStringLiteral("消费")
                                                            : QStringLiteral("收支"))
                                     .toUtf8();
    lxw_worksheet *sheet = workbook_add_worksheet(wb.book, sheetName.constData());
    lxw_format *bold = workbook_add_format(wb.book);
    format_set_bold(bold);
    lxw_format *money = workbook_add_format(wb.book);
    format_set_num_format(money, AmountFormat);
    lxw_format *boldMoney = workbook_add_format(wb.book);
    format_set_num_format(boldMoney, AmountFormat);
    format_set_bold(boldMoney);
    lxw_format *day = workbook_add_format(wb.book);
    format_set_num_format(day, "yyyy-mm-dd");

    const QStringList header = captions(kinds);
    const int first = kinds == Kinds::Both ? 1 : 0; // the amount's column
    for (int c = 0; c < header.size(); ++c)
        check(worksheet_write_string(sheet, 0, lxw_col_t(c), header.at(c).toUtf8().constData(), bold), path);
    worksheet_set_column(sheet, lxw_col_t(first), lxw_col_t(first + 1), 12, nullptr);
    worksheet_set_column(sheet, lxw_col_t(first + 2), lxw_col_t(first + 3), 24, nullptr);

    // The exact texts of the numbers, set once the file is written.
    std::vector<WorkbookNumbers::Cell> exact;
    int shortened = 0;
    __int128 sums[2] = {0, 0};
    lxw_row_t r = 1;
    // A text cell is no formula in the workbook, but becomes one when it is
    // edited or saved as CSV: guarded as in CSV. A workbook reads "_xHHHH_"
    // in a string as one character, which libxlsxwriter leaves to the
    // caller: an underscore that begins such a sequence is written as its
    // own escape, so that the text reads back as it is.
    auto text = [&](int column, const QString &value) {
        static const QRegularExpression escapeStart(QStringLiteral("_(?=x[0-9A-Fa-f]{4}_)"));
        QString written = QString(value).replace(escapeStart, QStringLiteral("_x005F_"));
        if (written.size() > CellLimit) {
            // Cut at a whole character (and a whole escape) before the mark.
            qsizetype keep = CellLimit - ShortenedMark.size();
            if (written.at(keep - 1).isHighSurrogate())
                --keep;
            const qsizetype escape = written.lastIndexOf(QStringLiteral("_x"), keep - 1);
            if (escape >= 0 && escape + 7 > keep)
                keep = escape;
            written = written.left(keep) + ShortenedMark;
            ++shortened;
        }
        check(worksheet_write_string(sheet, r, lxw_col_t(column), written.toUtf8().constData(), nullptr), path);
    };
    for (const Entry &e : entries) {
        if (kinds == Kinds::Both)
            check(worksheet_write_string(sheet, r, 0, ImportText::kindName(e.kind).toUtf8().constData(), nullptr),
                  path);
        if (const auto units = Money::parse(e.amount)) {
            sums[int(e.kind)] += *units;
            if (significantDigits(e.amount) <= 15) {
                check(worksheet_write_number(sheet, r, lxw_col_t(first), double(*units) / Money::Scale, money), path);
                exact.push_back({unsigned(r), unsigned(first), Money::toText(*units).toLatin1()});
            } else { // beyond what a spreadsheet's number keeps: exact as text
                check(worksheet_write_string(sheet, r, lxw_col_t(first), e.amount.toUtf8().constData(), nullptr), path);
            }
        } else if (!e.amount.isEmpty()) {
            text(first, amountCell(e.amount));
        }
        if (const auto d = StatementValues::date(e.date); d && e.date.size() == 10) {
            lxw_datetime dt = {d->year(), d->month(), d->day(), 0, 0, 0};
            check(worksheet_write_datetime(sheet, r, lxw_col_t(first + 1), &dt, day), path);
        } else if (!e.date.isEmpty()) {
            text(first + 1, FormulaGuard::guarded(e.date));
        }
        if (!e.item.isEmpty())
            text(first + 2, FormulaGuard::guarded(e.item));
        if (!e.remark.isEmpty())
            text(first + 3, FormulaGuard::guarded(e.remark));
        ++r;
    }
    // The sum rows: a formula over the entries' rows alone (never a sum
    // row), with its exact value cached for readers that do not calculate.
    // Without entries there is nothing to sum: a plain 0.
    const lxw_row_t last = r - 1; // the last entry's row
    auto sum = [&](lxw_col_t column, const QString &formula, __int128 units) {
        const double value = double(units) / Money::Scale;
        if (r == 1)
            check(worksheet_write_number(sheet, r, column, 0, boldMoney), path);
        else
            check(worksheet_write_formula_num(sheet, r, column, formula.toUtf8().constData(), boldMoney, value), path);
        exact.push_back({unsigned(r), unsigned(column), numberText(units, value)});
    };
    const QString amounts = range(first, 1, last);
    if (kinds == Kinds::Both) {
        const QString names = range(0, 1, last);
        for (EntryKind k : {EntryKind::Income, EntryKind::Expense}) {
            const QString name = ImportText::kindName(k);
            check(worksheet_write_string(sheet, r, 0, (name + QStringLiteral("合计")).toUtf8().constData(), bold),
                  path);
            sum(1,
                QStringLiteral("=SUMIF(") + names + QStringLiteral(",\"") + name + QStringLiteral("\",") + amounts
                    + u')',
                sums[int(k)]);
            ++r;
        }
    } else {
        const EntryKind k = kinds == Kinds::Income ? EntryKind::Income : EntryKind::Expense;
        sum(0, QStringLiteral("=SUM(") + amounts + u')', sums[int(k)]);
        check(worksheet_write_string(sheet, r, 2, "合计", bold), path);
    }
    const lxw_error closed = workbook_close(wb.book);
    wb.book = nullptr;
    check(closed, path);
    WorkbookNumbers::setTexts(QString::fromLocal8Bit(tempName), exact, path);
    // rename() replaces the target in one step.
    if (std::rename(tempName.constData(), QFile::encodeName(path).constData()) != 0)
        throw cannotWrite(path, QString::fromLocal8Bit(std::strerror(errno)));
    temp.setAutoRemove(false);
    return shortened;
}

} // namespace

QStringList captions(Kinds kinds)
{
    switch (kinds) {
    case Kinds::Income:
        return {QStringLiteral("本次进帐"), QStringLiteral("进帐时间"), QStringLiteral("进帐项"),
                QStringLiteral("备注")};
    case Kinds::Expense:
        return {QStringLiteral("消费金额"), QStringLiteral("消费日期"), QStringLiteral("消费项"),
                QStringLiteral("备注")};
    case Kinds::Both:
        return {QStringLiteral("收支"), QStringLiteral("金额"), QStringLiteral("日期"), QStringLiteral("项目"),
                QStringLiteral("备注")};
    }
    return {};
}

QString defaultFileName(Kinds kinds, const QString &what, Format format)
{
    const QString kind = kinds == Kinds::Income    ? QStringLiteral("收入明细")
                         : kinds == Kinds::Expense ? QStringLiteral("消费明细")
                                                   : QStringLiteral("收支明细");
    return kind + QLatin1Char(' ') + what + (format == Format::Csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx"));
}

std::vector<Entry> query(LedgerConnection &connection, Kinds kinds, std::optional<int> year, std::optional<int> month)
{
    LedgerBackend &backend = StoreInternal::backend(connection);
    std::vector<Entry> out;
    struct Table {
        EntryKind kind;
        const char *sql;
    };
    const Table tables[2] = {
        {EntryKind::Income, "SELECT 本次进帐, 进帐时间, 进帐人, 备注 FROM gain"},
        {EntryKind::Expense, "SELECT 消费金额, 消费日期, 消费者, 备注 FROM expen"},
    };
    for (const Table &t : tables) {
        if ((kinds == Kinds::Income && t.kind != EntryKind::Income)
            || (kinds == Kinds::Expense && t.kind != EntryKind::Expense))
            continue;
        const char *dateColumn = t.kind == EntryKind::Income ? "进帐时间" : "消费日期";
        QByteArray sql = t.sql;
        QHash<QString, QString> parameters;
        if (year) {
            sql += QByteArray(" WHERE year(") + dateColumn + ") = :y";
            parameters.insert(QStringLiteral("y"), QString::number(*year));
        }
        if (year && month) {
            sql += QByteArray(" AND month(") + dateColumn + ") = :m";
            parameters.insert(QStringLiteral("m"), QString::number(*month));
        }
        // As entered, then by date below: the dates' order is then the
        // same on the file and on a server, whatever its collation.
        const QByteArray key = backend.keyColumn(t.kind == EntryKind::Income ? "gain" : "expen");
        sql += " ORDER BY " + (key.isEmpty() ? QByteArray("rowid") : '"' + key + '"');
        std::vector<LedgerBackend::Field> fields;
        RowStore rows;
        backend.read(QString::fromUtf8(sql), parameters, fields, rows);
        const std::size_t first = out.size();
        for (int r = 0; r < rows.rowCount(); ++r) {
            Entry e;
            e.kind = t.kind;
            const QString amount = cellText(rows, r, 0);
            const auto units = Money::parseLenient(amount.toStdString());
            e.amount = units ? Money::toText(*units) : amount.trimmed();
            e.date = cellText(rows, r, 1).trimmed();
            e.item = cellText(rows, r, 2);
            e.remark = cellText(rows, r, 3);
            out.push_back(std::move(e));
        }
        std::stable_sort(out.begin() + qsizetype(first), out.end(),
                         [](const Entry &a, const Entry &b) { return a.date < b.date; });
    }
    if (kinds == Kinds::Both)
        std::stable_sort(out.begin(), out.end(), [](const Entry &a, const Entry &b) { return a.date < b.date; });
    return out;
}

Written write(const QString &path, Format format, Kinds kinds, const std::vector<Entry> &entries)
{
    Written written;
    if (format == Format::Csv)
        writeCsv(path, kinds, entries);
    else
        written.shortenedTexts = writeXlsx(path, kinds, entries);
    return written;
}

} // namespace Exporter
