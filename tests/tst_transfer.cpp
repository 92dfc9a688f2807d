// Import and export, without windows: amount and date texts, encodings,
// both statement layouts (CSV in two encodings, and a WeChat workbook),
// refunds and neutral rows, generic CSVs, refused files, writing with
// duplicates and overlapping re-imports, transactions that share an order
// number, all-or-nothing writes, another tool's trigger, the command line,
// and an export read back by the import with exact sums.
#include "store/sqlite/ledgerconnection.h"
#include "store/transfer/exporter.h"
#include "store/transfer/importcommand.h"
#include "store/transfer/importwriter.h"
#include "store/transfer/mappingmemory.h"
#include "store/transfer/statementfile.h"
#include "store/transfer/statementlayout.h"
#include "store/transfer/statementvalues.h"
#include "store/transfer/transfererror.h"
#include "store/values/money.h"
#include "tests/support/ledgerfixture.h"
#include "tests/support/programrun.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <random>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <xlsxwriter.h>
#include <zip.h>

namespace {

// The macro is a string literal that the preprocessor pastes to "/", so the path up to the folder
// is fixed when the test is built. The name goes through QLatin1String, so fixture files need
// plain ASCII names.
QString fixture(const char *name) { return QStringLiteral(LEDGORA_STATEMENT_FIXTURES "/") + QLatin1String(name); }

// Reads a file and recognises its layout, the first two steps of an import, without looking at a
// ledger: no row is marked as a duplicate yet. A refusal leaves here as a TransferError. The sheet
// is gone when this returns, so a test that wants to rebuild the plan has to load the file a
// second time.
ImportPlan planOf(const QString &path)
{
    const StatementFile file = StatementFile::load(path);
    return StatementLayout::recognise(file.sheet);
}

// One row as "去向 金额 日期 项目|备注|理由".
QString describe(const ImportRow &r)
{
    // The six texts go in through one arg() call, which replaces the markers in a single pass;
    // chained calls would also replace a "%1" that came in with an item or remark. Money::toText
    // drops trailing zeros, so 12.50 reads "12.5". An invalid date gives an empty text, which is
    // why such rows are expected with two blanks in a row, as in "不导入 0  错误日期".
    return QStringLiteral("%1 %2 %3 %4|%5|%6")
        .arg(ImportText::whereItGoes(r), Money::toText(r.units), r.date.toString(Qt::ISODate), r.item, r.remark,
             r.reason);
}

QStringList describeAll(const ImportPlan &plan)
{
    // Rows that are left out are described too, in the plan's order, so an index into this list is
    // also an index into plan.rows.
    QStringList out;
    for (const ImportRow &r : plan.rows)
        out << describe(r);
    return out;
}

// A WeChat workbook as the newer export makes it: the notes and the same
// rows, strings shared, the amounts as text.
QString writeWeChatWorkbook(const QString &dir)
{
    const QString path = dir + QStringLiteral("/微信支付账单.xlsx");
    lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Sheet1");
    const char *notes[] = {"微信支付账单明细", "微信昵称：[小明]",
                           "起始时间：[2024-03-01 00:00:00] 终止时间：[2024-03-31 23:59:59]", "共3笔记录",
                           "----------------------微信支付账单明细列表--------------------"};
    // The row counter starts at 0 while worksheet rows are counted from 1. The five notes take
    // rows 0 to 4, the skipped one is 5 and the header lands on 6, which is worksheet row 7;
    // wechatWorkbook() relies on that 7 and on the first entry being in row 8.
    lxw_row_t r = 0;
    for (const char *n : notes)
        worksheet_write_string(ws, r++, 0, n, nullptr);
    r++; // an empty row, left out of the file
    const char *rows[][11] = {
        {"交易时间", "交易类型", "交易对方", "商品", "收/支", "金额(元)", "支付方式", "当前状态", "交易单号",
         "商户单号", "备注"},
        {"2024-03-02 08:15:30", "商户消费", "早餐店", "包子,豆浆", "支出", "¥12.50", "零钱", "支付成功",
         "4200002024030200000001", "100001", "/"},
        {"2024-03-06 12:00:00", "商户消费", "快餐店", "午饭", "支出", "¥35.00", "零钱", "已退款(￥5.00)",
         "4200002024030600000006", "100006", "/"},
        {"2024-03-04 10:00:00", "转入零钱通-来自零钱", "/", "/", "/", "¥500.00", "零钱", "支付成功",
         "1000050001202403040000003", "/", "/"},
    };
    for (const auto &row : rows) {
        // With r at 7 this is the 早餐店 row, the first below the header. Its cells end at column 9,
        // so the reader has to cope with a row that is shorter than its header.
        for (int c = 0; c < 11; ++c)
            if (c != 10 || r != 7) // the header's last cell stays, a data row's 备注 may be left out
                worksheet_write_string(ws, r, lxw_col_t(c), row[c], nullptr);
        ++r;
    }
    // A numeric cell: the newer export may write the amount as a number.
    worksheet_write_number(ws, r, 0, 45359.5, nullptr); // 2024-03-08 12:00
    const char *last[] = {"商户消费", "书店", "书", "支出"};
    // Shifted by one because column 0 already holds the date. Columns 6, 9 and 10 of this row are
    // never written, so the amount in 5 and the status in 7 are found only if the reader places
    // cells by their reference and not by counting them.
    for (int c = 0; c < 4; ++c)
        worksheet_write_string(ws, r, lxw_col_t(c + 1), last[c], nullptr);
    worksheet_write_number(ws, r, 5, 45.9, nullptr);
    worksheet_write_string(ws, r, 7, "支付成功", nullptr);
    worksheet_write_string(ws, r, 8, "4200002024030800000099", nullptr);
    // Closing is what writes the file, so a failure shows up only here. This function returns a
    // value, and QVERIFY leaves by a plain return, which would not compile; qFatal ends the whole
    // run instead.
    if (workbook_close(wb) != LXW_NO_ERROR)
        qFatal("cannot write the workbook fixture");
    return path;
}

// A workbook of one worksheet with these rows (the XML inside <sheetData>),
// written with libzip as any program may write one.
void writeWorkbook(const QString &path, const QByteArray &rows)
{
    // The archive gets the worksheet part alone, with no workbook part, styles or shared strings,
    // so text has to be given as inline strings. The rows are put in as they are, without escaping
    // or checking, which lets a test claim row numbers that a writing library would refuse. A
    // failed QVERIFY returns from this helper only; the calling test goes on, but is already
    // marked as failed.
    static const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                   "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    const QByteArray sheet = head + "<sheetData>" + rows + "</sheetData></worksheet>";
    int error = 0;
    // ZIP_TRUNCATE drops whatever the path held before, so the archive consists of the one part
    // added below.
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    QVERIFY(zip);
    // The last argument 0 means that libzip neither copies nor frees the bytes. It reads them when
    // the archive is closed, so `sheet` must stay alive and unchanged until zip_close has
    // returned.
    zip_source_t *source = zip_source_buffer(zip, sheet.constData(), zip_uint64_t(sheet.size()), 0);
    QVERIFY(source && zip_file_add(zip, "xl/worksheets/sheet1.xml", source, ZIP_FL_ENC_UTF_8) >= 0);
    // The archive is compressed and written to disk here; before this call the file does not hold
    // the sheet.
    QCOMPARE(zip_close(zip), 0);
}

// Builds a cell that carries its own text, as the archive has no table of shared strings. The
// reference, such as "B1", holds both column and row and must agree with the row element around
// it. The text is not escaped, so it must not contain "<" or "&".
QByteArray inlineCell(const QByteArray &ref, const QByteArray &text)
{
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// The caption row of a sheet that the import reads as dates and amounts.
const QByteArray DateAmountCaptions = "<row r=\"1\">" + inlineCell("A1", "日期") + inlineCell("B1", "金额") + "</row>";

// The caller owns the connection. The tests put it in a unique_ptr declared after the fixture, and
// since locals are destroyed in reverse order the connection goes before the ledger it works on.
LedgerConnection *openLedger(const LedgerFixture &f)
{
    auto *c = new LedgerConnection;
    c->setDatabaseName(f.path());
    c->open();
    return c;
}

// The whole import as a user would have it: read, compare with the ledger, write. markDuplicates
// changes the plan in place and has to come before write, which takes the rows as the plan then
// marks them. Without that step a second import of the same file would be handed over as if it
// were new.
ImportWriter::Summary importFile(LedgerConnection &c, const QString &path)
{
    ImportPlan plan = planOf(path);
    ImportWriter::markDuplicates(c, plan);
    return ImportWriter::write(c, plan);
}

// A file of these bytes in `dir`.
QString writeFile(const QString &dir, const QString &name, const QByteArray &bytes)
{
    // The byte count is compared so that a partly written fixture stops the run at once. The QFile
    // is closed by its destructor on return, which flushes its buffer, so the caller can read the
    // complete file.
    const QString path = dir + u'/' + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// A workbook of one sheet, row by row: a double is a number cell, anything
// else a text cell.
QString writeWorkbook(const QString &path, const QList<QVariantList> &rows)
{
    // Chosen over the other writeWorkbook by the second argument: a list of cells comes here and
    // goes through libxlsxwriter, raw XML goes through libzip.
    lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Sheet1");
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            const QVariant &v = rows[r][c];
            // Only a variant that holds a double becomes a number cell. An int would fall through
            // to the text branch, which is why day numbers are passed as 45356.0 and not as 45356.
            if (v.typeId() == QMetaType::Double)
                worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), v.toDouble(), nullptr);
            else
                worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), v.toString().toUtf8().constData(), nullptr);
        }
    if (workbook_close(wb) != LXW_NO_ERROR)
        qFatal("cannot write the workbook %s", qPrintable(path));
    return path;
}

// A statement or a sheet of one entry after its header, in a format:
// "csv" (UTF-8), "utf16" (UTF-16 with BOM), "xlsx" (the cells as given),
// "alipay" (an Alipay statement, CSV), "wechat" (a WeChat Pay statement, CSV).
// The generic ones have the columns 日期, 金额, 项目, 备注. `before` goes
// before the entry (generic) or before the header (statements).
QString writeOneEntry(const QString &dir, const QString &format, const QVariant &date, const QVariant &amount,
                      const QString &item = QStringLiteral("项"), const QString &remark = QString(),
                      const QByteArray &before = QByteArray())
{
    // The workbook is built from the variants themselves, so a double stays a number cell.
    // `before` is not used for this format.
    if (format == QLatin1String("xlsx"))
        return writeWorkbook(dir + QStringLiteral("/one.xlsx"), {{QStringLiteral("日期"), QStringLiteral("金额"),
                                                                  QStringLiteral("项目"), QStringLiteral("备注")},
                                                                 {date, amount, item, remark}});
    // Quoted, so that a line break stays inside its field.
    auto quoted = [](const QString &t) { return u'"' + QString(t).replace(u'"', QStringLiteral("\"\"")) + u'"'; };
    // Date and amount go in without quotes, so a value with a comma, such as "1,234.56", would be
    // split over two columns and move the rest of the row. Tests of this helper pass amounts
    // without thousands separators.
    const QString cells = date.toString() + u',' + amount.toString();
    QString text;
    // The Alipay text has a fixed order number and does not use `before`. The WeChat text puts a
    // NUL into the middle of its order number, between "42000" and "001", which is one of the
    // control characters that controlCharactersTakenOut() counts. In both, arg() replaces the
    // markers in one pass, so a "%" in the item or remark does no harm.
    if (format == QLatin1String("alipay"))
        text =
            QStringLiteral(
                "支付宝交易记录明细查询\n交易时间,交易分类,交易对方,商品说明,收/支,金额,交易状态,交易订单号\n%1,%2,食堂,%3,支出,%4,交易成功,2024030500001\n")
                .arg(date.toString(), quoted(item), quoted(remark), amount.toString());
    else if (format == QLatin1String("wechat"))
        text =
            QStringLiteral("微信支付账单明细\n") + QString::fromUtf8(before)
            + QStringLiteral("交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\n"
                             "%1,商户消费,%2,%3,支出,%4,零钱,支付成功,%5,10001,/\n")
                  .arg(date.toString(), quoted(item), quoted(remark), amount.toString(),
                       QStringLiteral("42000") + QChar(0) + QStringLiteral("001"));
    else
        text = QStringLiteral("日期,金额,项目,备注\n") + QString::fromUtf8(before) + cells + u',' + quoted(item) + u','
               + quoted(remark) + u'\n';
    QByteArray bytes = text.toUtf8();
    if (format == QLatin1String("utf16")) {
        // The UTF-8 bytes made above are dropped, and the text is written again after FF FE, the
        // mark of little-endian UTF-16.
        bytes = QByteArray("\xFF\xFE");
        // Low byte first, as the mark announces: 日 is U+65E5 and becomes E5 65. Working on QChar
        // units means that a character beyond U+FFFF would come out as its two surrogates, which
        // is what UTF-16 asks for.
        for (QChar c : text) {
            bytes += char(c.unicode() & 0xFF);
            bytes += char(c.unicode() >> 8);
        }
    }
    // The name is the same on each call, so a second entry written into the same folder replaces
    // the first.
    return writeFile(dir, QStringLiteral("one.csv"), bytes);
}

// The last row of a plan as "去向 金额 日期|理由".
QString lastRow(const ImportPlan &plan)
{
    // Calling back() on an empty vector is undefined. The text returned instead matches no
    // expected row, so the comparison fails and shows what happened.
    if (plan.rows.empty())
        return QStringLiteral("(no rows)");
    const ImportRow &r = plan.rows.back();
    return QStringLiteral("%1 %2 %3|%4")
        .arg(ImportText::whereItGoes(r), Money::toText(r.units), r.date.toString(Qt::ISODate), r.reason);
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot named x_data fills a
// table, and x is then run once per row of it. The class has no fields and no init or cleanup, so
// each run makes its own folder and ledger and none depends on what an earlier one left.
class TestTransfer : public QObject {
    Q_OBJECT

private slots:
    void amounts_data()
    {
        QTest::addColumn<QString>("text");
        // Amounts are held as whole units of 0.0001, so 1234.56 is 1234.56 × 10000 = 12345600
        // units. The column is text and not a number so that an empty string can stand for a
        // refusal.
        QTest::addColumn<QString>("units"); // empty: refused
        QTest::newRow("plain") << "1234.56"
                               << "12345600";
        QTest::newRow("thousands") << "1,234.56"
                                   << "12345600";
        QTest::newRow("yen sign") << "¥1,234.56"
                                  << "12345600";
        QTest::newRow("full-width yen") << "￥28.16"
                                        << "281600";
        // Digits, point and, in the next rows, the minus sign may be the full-width characters of
        // a Chinese input method. They have to give the same units as their ASCII forms.
        QTest::newRow("full-width digits") << "１２３．４５"
                                           << "1234500";
        QTest::newRow("full-width minus") << "－３．５"
                                          << "-35000";
        QTest::newRow("minus") << "-0.01"
                               << "-100";
        // Parentheses are the bookkeeping form of a negative amount. A sign inside them, tested
        // further down, would make the meaning doubtful and is refused.
        QTest::newRow("parentheses") << "(12.00)"
                                     << "-120000";
        QTest::newRow("yuan and blanks") << "  28.16 元 "
                                         << "281600";
        QTest::newRow("four decimals") << "0.0001"
                                       << "1";
        // A fifth decimal is smaller than one unit. It is refused and not rounded, as rounding
        // would change the amount without a word.
        QTest::newRow("five decimals") << "0.00001"
                                       << "";
        QTest::newRow("two points") << "12.345.6"
                                    << "";
        QTest::newRow("letters") << "abc"
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("sign inside parentheses") << "(-1)"
                                                 << "";
        // This is 2^63 units, one more than a signed 64-bit integer holds, so the conversion has
        // to notice the overflow and not wrap round to a negative amount.
        QTest::newRow("too large") << "922337203685477.5808"
                                   << "";
        // Minus 2^63 does fit a signed 64-bit integer, yet it is refused: its positive counterpart
        // does not fit, and the sign of an amount is turned when it becomes the kind of an entry.
        // The lowest amount held is one unit higher, in the next row.
        QTest::newRow("lowest") << "-922337203685477.5808"
                                << "";
        QTest::newRow("lowest held") << "-922337203685477.5807"
                                     << "-9223372036854775807";
    }
    void amounts()
    {
        QFETCH(QString, text);
        QFETCH(QString, units);
        const auto got = StatementValues::amount(text);
        // A refusal gives a null QString, which compares equal to the empty text in the table.
        QCOMPARE(got ? QString::number(*got) : QString(), units);
    }

    void dates_data()
    {
        QTest::addColumn<QString>("text"); // after "#": a workbook's number cell
        QTest::addColumn<QString>("iso");  // empty: refused
        QTest::newRow("iso") << "2024-03-05"
                             << "2024-03-05";
        QTest::newRow("slashes") << "2024/3/5"
                                 << "2024-03-05";
        QTest::newRow("chinese") << "2024年3月5日"
                                 << "2024-03-05";
        QTest::newRow("with time") << "2024-03-05 18:40:12"
                                   << "2024-03-05";
        QTest::newRow("slashes, short time") << "2024/3/5 8:05"
                                             << "2024-03-05";
        QTest::newRow("chinese with time") << "2024年3月5日 08:05"
                                           << "2024-03-05";
        QTest::newRow("full-width") << "２０２４－０３－０５"
                                    << "2024-03-05";
        // Eight digits are read as year, month and day, while the five digits of a day number
        // given as text are refused a few rows below. Both are plain digits, so their length
        // decides.
        QTest::newRow("compact") << "20240305"
                                 << "2024-03-05";
        // A workbook counts days, and 45356 is 2024-03-05. The fraction in the next row is the
        // time of day, .75 being 18:00, and is dropped.
        QTest::newRow("workbook day") << "#45356"
                                      << "2024-03-05";
        QTest::newRow("workbook day and time") << "#45356.75"
                                               << "2024-03-05";
        QTest::newRow("workbook day 0") << "#00000"
                                        << "";
        QTest::newRow("day number as text") << "45356"
                                            << "";
        // 2023 is no leap year. A day that the calendar lacks is refused and not carried over to
        // the first of March.
        QTest::newRow("no such day") << "2023-02-29"
                                     << "";
        QTest::newRow("month 13") << "2024/13/1"
                                  << "";
        QTest::newRow("year only") << "2024"
                                   << "";
        QTest::newRow("text") << "昨天"
                              << "";
    }
    void dates()
    {
        QFETCH(QString, text);
        QFETCH(QString, iso);
        using StatementValues::CellKind;
        // The mark "#" belongs to the table only. It is cut off here and turned into the cell
        // kind, since the same digits are a date in a number cell and no date in a text cell.
        const bool number = text.startsWith(u'#');
        const auto got = StatementValues::date(number ? text.mid(1) : text, number ? CellKind::Number : CellKind::Text);
        QCOMPARE(got ? got->toString(Qt::ISODate) : QString(), iso);
    }

    // What every reader takes from a cell: only amounts the program holds,
    // whichever sign becomes the kind; a workbook's number as it is written,
    // not rounded to four places; a day number only from a workbook's
    // number cell, and only between 1927 and 2173.
    void valuesAsWritten_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QVariant>("date"); // a double is a workbook's number cell
        QTest::addColumn<QVariant>("amount");
        QTest::addColumn<QString>("row");
        const QVariant day = QStringLiteral("2024-03-05");
        const QVariant time = QStringLiteral("2024-03-05 10:00:00");
        const QVariant number(45356.0); // 2024-03-05
        // Both values stay QVariants on their way through the table, so writeOneEntry can still
        // tell a double from a text. The expected row is read as UTF-8 because it holds Chinese
        // text.
        auto add = [](const char *name, const char *format, const QVariant &date, const QVariant &amount,
                      const char *row) {
            QTest::newRow(name) << QString::fromLatin1(format) << date << amount << QString::fromUtf8(row);
        };
        // In a generic sheet without a kind column the sign decides: negative becomes 消费 with the
        // amount turned positive, positive becomes 收入. For -922337203685477.5808 the positive
        // amount would be 2^63 units and does not fit, so the row is refused with the text as it
        // stood in the file. One unit less, in the next row, still goes through.
        add("csv lowest", "csv", day, QStringLiteral("-922337203685477.5808"),
            "不导入 0 |金额无法识别：“-922337203685477.5808”");
        add("csv lowest held", "csv", day, QStringLiteral("-922337203685477.5807"),
            "消费 922337203685477.5807 2024-03-05|");
        add("csv highest", "csv", day, QStringLiteral("922337203685477.5807"), "收入 922337203685477.5807 2024-03-05|");
        add("csv lowest in parentheses", "csv", day, QStringLiteral("(922337203685477.5808)"),
            "不导入 0 |金额无法识别：“(922337203685477.5808)”");
        add("statement lowest", "alipay", time, QStringLiteral("-922337203685477.5808"),
            "不导入 0 |金额无法识别：“-922337203685477.5808”");
        // In a statement the kind comes from the column 收/支, which says 支出 here, so a positive
        // amount is an expense. The same amount in the generic file above is an income.
        add("statement highest", "alipay", time, QStringLiteral("922337203685477.5807"),
            "消费 922337203685477.5807 2024-03-05|");
        // Rounded to four places, 0.00005 could become 0.0001, and the 0.00001 of the next row
        // would become 0. Both have to be refused, and the message has to show the plain decimals
        // and not 5e-05.
        add("xlsx five decimals", "xlsx", number, 0.00005, "不导入 0 |金额无法识别：“0.00005”");
        add("xlsx five decimals, small", "xlsx", number, 0.00001, "不导入 0 |金额无法识别：“0.00001”");
        add("xlsx four decimals", "xlsx", number, 0.0001, "收入 0.0001 2024-03-05|");
        add("xlsx negative", "xlsx", number, -12.5, "消费 12.5 2024-03-05|");
        // 10^15 lies above the highest amount, about 9.2 × 10^14. The number is shown written out,
        // not as 1e+15.
        add("xlsx beyond the range", "xlsx", number, 1e15, "不导入 0 |金额无法识别：“1000000000000000”");
        // A double of this size moves in steps of 0.125, so it cannot hold .5808. At 15
        // significant digits its text is the whole number 922337203685478, and that is what the
        // message quotes.
        add("xlsx lowest", "xlsx", number, -922337203685477.5808, "不导入 0 |金额无法识别：“-922337203685478”");
        add("xlsx day number", "xlsx", number, 1.0, "收入 1 2024-03-05|");
        add("xlsx day number and time", "xlsx", QVariant(45356.75), 1.0, "收入 1 2024-03-05|");
        // 10000 and 99999 are the first and last day numbers of five digits, and both are
        // accepted. 1234, two rows down, is refused even though it stands in a number cell.
        add("xlsx day 10000", "xlsx", QVariant(10000.0), 1.0, "收入 1 1927-05-18|");
        add("xlsx day 99999", "xlsx", QVariant(99999.0), 1.0, "收入 1 2173-10-13|");
        add("xlsx day too early", "xlsx", QVariant(1234.0), 1.0, "不导入 0 |日期无法识别：“1234”");
        add("xlsx zeros as text", "xlsx", QStringLiteral("00000"), 1.0, "不导入 0 |日期无法识别：“00000”");
        add("xlsx five digits as text", "xlsx", QStringLiteral("01234"), 1.0, "不导入 0 |日期无法识别：“01234”");
        add("xlsx day number as text", "xlsx", QStringLiteral("45356"), 1.0, "不导入 0 |日期无法识别：“45356”");
        add("xlsx written date", "xlsx", day, 1.0, "收入 1 2024-03-05|");
        add("csv zeros", "csv", QStringLiteral("00000"), QStringLiteral("1"), "不导入 0 |日期无法识别：“00000”");
        add("csv day number", "csv", QStringLiteral("45356"), QStringLiteral("1"), "不导入 0 |日期无法识别：“45356”");
    }
    void valuesAsWritten()
    {
        QFETCH(QString, format);
        QFETCH(QVariant, date);
        QFETCH(QVariant, amount);
        QFETCH(QString, row);
        QTemporaryDir dir;
        const ImportPlan plan = planOf(writeOneEntry(dir.path(), format, date, amount));
        // One row exactly: neither the caption row nor the notes above a statement's header may
        // turn up as rows of the plan.
        QCOMPARE(int(plan.rows.size()), 1);
        QCOMPARE(lastRow(plan), row);
    }

    // Refunds that add up to more than any amount (each as large as the
    // program holds) make their payment fully refunded; their sum is never
    // taken beyond the range (a signed overflow, which the sanitizer build
    // reports).
    void refundsBeyondTheRange()
    {
        QTemporaryDir dir;
        // The refunds are joined to their payment by the order number: theirs is the payment's
        // with "_1" and "_2" after it. Each one is 2^63 − 1 units, so the first alone already
        // exceeds the 100.00 paid, and adding the second as it is would overflow.
        const QString path = writeFile(
            dir.path(), QStringLiteral("refunds.csv"),
            "支付宝交易记录明细查询\n交易时间,交易分类,交易对方,商品说明,收/支,金额,交易状态,交易订单号\n"
            "2024-03-05 10:00:00,日用百货,商店,杯子,支出,100.00,交易成功,2024030522001400000001\n"
            "2024-03-06 10:00:00,退款,商店,退款-杯子,不计收支,922337203685477.5807,退款成功,2024030522001400000001_1\n"
            "2024-03-07 10:00:00,退款,商店,退款-杯子,不计收支,922337203685477.5807,退款成功,2024030522001400000001_2\n");
        const ImportPlan plan = planOf(path);
        QCOMPARE(int(plan.rows.size()), 3);
        // Only the part before the reason is compared. The refund rows keep their own full amount
        // even though they are left out.
        QCOMPARE(lastRow(plan).section(u'|', 0, 0), QStringLiteral("不导入 922337203685477.5807 2024-03-07"));
        QCOMPARE(plan.rows[0].reason, QStringLiteral("已全额退款，不是消费"));
        // The total is held at the highest amount there is and does not wrap round. A wrapped sum
        // of the two would be −2 units, and the payment would then pass as not refunded.
        QCOMPARE(plan.rows[0].refundUnits, Money::MaxUnits);
    }

    // Control characters are taken out of the texts of every reader (a tab
    // and the line breaks stay), and the row says how many.
    void controlCharactersTakenOut_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("orderNo");
        // Four characters go: one from the item and U+001B, U+009B and U+007F from the remark. The
        // line break and the tab are still there in the expected text. U+009B shows that the range
        // from U+0080 on counts as control characters too.
        const QString generic = QStringLiteral("收入 12.5 2024-03-05 买菜|备注\n第二\t行|已去掉文字中的 4 个控制字符");
        QTest::newRow("UTF-8, after 8 KB") << "csv" << generic << "";
        QTest::newRow("UTF-16") << "utf16" << generic << "";
        QTest::newRow("xlsx") << "xlsx" << generic << "";
        // Five here, since writeOneEntry puts a NUL into the WeChat order number as well. Taken
        // out, it leaves "42000" and "001" joined as 42000001, and that cleaned number is what a
        // later import has to match.
        QTest::newRow("statement") << "wechat"
                                   << "消费 12.5 2024-03-05 买菜|备注\n第二\t行 商户消费|已去掉文字中的 5 个控制字符"
                                   << "42000001";
    }
    void controlCharactersTakenOut()
    {
        QFETCH(QString, format);
        QFETCH(QString, row);
        QFETCH(QString, orderNo);
        QTemporaryDir dir;
        // A workbook cannot hold a NUL; its writer keeps the others as _xHHHH_.
        const QString item =
            QStringLiteral("买") + QChar(format == QLatin1String("xlsx") ? 1 : 0) + QStringLiteral("菜");
        const QString remark = QStringLiteral("备\x1B注") + QChar(0x9B) + QStringLiteral("\n第二\t行\x7F");
        // A NUL in the first 8 KB makes the file no text; after them it was kept.
        QByteArray padding;
        // The padding pushes the first NUL past the 8192 bytes. In the WeChat file it is made of
        // dashed note lines, 20 of 461 bytes. In the generic one it is made of valid entries, so
        // the plan has many rows and the row under test is the last.
        while (padding.size() < 9000)
            padding +=
                format == QLatin1String("wechat") ? QByteArray(460, '-') + '\n' : QByteArray("2024-03-01,1,填充,\n");
        const QVariant amount = format == QLatin1String("wechat") ? QStringLiteral("¥12.50") : QStringLiteral("12.5");
        const QVariant date =
            format == QLatin1String("wechat") ? QStringLiteral("2024-03-05 10:00:00") : QStringLiteral("2024-03-05");
        // Only the two UTF-8 formats get the padding. UTF-16 has a zero byte in each ASCII
        // character anyway and is known by its mark, and a workbook is an archive, so the test for
        // NUL bytes cannot work on either.
        const ImportPlan plan = planOf(writeOneEntry(
            dir.path(), format, date, amount, item, remark,
            format == QLatin1String("csv") || format == QLatin1String("wechat") ? padding : QByteArray()));
        QVERIFY(!plan.rows.empty());
        QCOMPARE(plan.rows.back().orderNo, orderNo);
        QCOMPARE(describe(plan.rows.back()), row);
    }

    // An imported item or remark has at most 10000 characters; a row with a
    // longer one is refused with a reason and never written.
    void longTextsRefused_data()
    {
        QTest::addColumn<int>("itemLength");
        QTest::addColumn<int>("remarkLength");
        QTest::addColumn<QString>("row");
        // The limit itself is allowed: 10000 characters pass and 10001 are refused.
        QTest::newRow("at the limit") << 10000 << 10000 << "收入|";
        QTest::newRow("item beyond") << 10001 << 1 << "不导入|项目有 10001 个字符，超过了 10000 个字符的上限，不能导入";
        QTest::newRow("remark beyond") << 1 << 10001
                                       << "不导入|备注有 10001 个字符，超过了 10000 个字符的上限，不能导入";
        QTest::newRow("a million") << 1000000 << 1
                                   << "不导入|项目有 1000000 个字符，超过了 10000 个字符的上限，不能导入";
    }
    void longTextsRefused()
    {
        QFETCH(int, itemLength);
        QFETCH(int, remarkLength);
        QFETCH(QString, row);
        QTemporaryDir dir;
        // U+5B57 is one UTF-16 unit, so the lengths in the table are the same counted in QChars,
        // as size() does, and in characters, as SQLite's length() does. It takes three bytes in
        // UTF-8, so a limit applied to bytes would fail the first row.
        const QString path =
            writeOneEntry(dir.path(), QStringLiteral("csv"), QStringLiteral("2024-03-05"), QStringLiteral("1"),
                          QString(itemLength, QChar(0x5B57)), QString(remarkLength, QChar(0x5B57)));
        const ImportPlan plan = planOf(path);
        QCOMPARE(int(plan.rows.size()), 1);
        QCOMPARE(ImportText::whereItGoes(plan.rows[0]) + u'|' + plan.rows[0].reason, row);
        // The reason gives the full length, up to a million, but the plan keeps at most 10001
        // characters of the text. That is enough to show it is too long without holding on to all
        // of it.
        QVERIFY(plan.rows[0].item.size() <= 10001 && plan.rows[0].remark.size() <= 10001);
        LedgerFixture f;
        std::unique_ptr<LedgerConnection> c(openLedger(f));
        importFile(*c, path);
        // Two counts that have to agree: if a longer text had been written, the first would be
        // smaller. The amount is positive, so a written row goes to gain and not to expen.
        QCOMPARE(f.value(QStringLiteral(
                     "SELECT count(*) FROM gain WHERE length(进帐人) <= 10000 AND length(备注) <= 10000")),
                 f.value(QStringLiteral("SELECT count(*) FROM gain")));
        // The row at the limit has to arrive. Without this check, an import that wrote nothing at
        // all would also pass the comparison above.
        QCOMPARE(f.value(QStringLiteral("SELECT count(*) FROM gain")).toInt(),
                 row.startsWith(QStringLiteral("收入")) ? 1 : 0);
    }

    void encodings_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("encoding");
        // GBK is reported as GB18030, which contains it, so both encodings share one name and one
        // decoder.
        QTest::newRow("Alipay GBK") << "alipay_gbk.csv"
                                    << "GB18030";
        QTest::newRow("Alipay UTF-8") << "alipay_utf8.csv"
                                      << "UTF-8";
        QTest::newRow("WeChat UTF-8 BOM") << "wechat_utf8_bom.csv"
                                          << "UTF-8";
        QTest::newRow("WeChat GB18030") << "wechat_gb18030.csv"
                                        << "GB18030";
        QTest::newRow("bank UTF-16 BOM") << "bank_utf16.csv"
                                         << "UTF-16";
        QTest::newRow("UTF-8 without BOM") << "kinds_utf8.csv"
                                           << "UTF-8";
    }
    void encodings()
    {
        QFETCH(QString, file);
        QFETCH(QString, encoding);
        StatementFile f = StatementFile::load(fixture(file.toUtf8().constData()));
        QCOMPARE(TextEncoding::name(f.detected), encoding);
        // `detected` is what the file looks like and `encoding` is what it was read with. As long
        // as nobody calls reread(), the two are the same.
        QCOMPARE(TextEncoding::name(f.encoding), encoding);
        // The header or the first note reads as Chinese, with no BOM left.
        const QString first = f.sheet.front().at(0);
        // The range is that of the common Chinese characters. A byte order mark left at the front
        // would be U+FEFF, outside it, and so would most text that comes from a wrong decoder.
        QVERIFY2(first.front().unicode() >= 0x4E00 && first.front().unicode() <= 0x9FFF, qPrintable(first));
    }

    void wrongEncodingIsReported()
    {
        StatementFile f = StatementFile::load(fixture("alipay_gbk.csv"));
        try {
            // reread() has to throw. If it returns, QFAIL ends the test; a different exception
            // type would not be caught below and fails the test too.
            f.reread(TextEncoding::Encoding::Utf16);
            QFAIL("GBK bytes read as UTF-16");
        } catch (const TransferError &e) {
            QVERIFY(e.message().contains(QStringLiteral("UTF-16")));
        }
        // GBK read as UTF-8 is not valid UTF-8: refused, with the offset.
        try {
            f.reread(TextEncoding::Encoding::Utf8);
            QFAIL("GBK bytes read as UTF-8");
        } catch (const TransferError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("UTF-8")) && e.message().contains(QStringLiteral("字节")),
                     qPrintable(e.message()));
        }
        // After two failed attempts the same object can still be read in the right encoding, so a
        // refused choice must not damage the bytes it holds. The user can go on trying encodings
        // without opening the file again.
        f.reread(TextEncoding::Encoding::Gb18030);
        QCOMPARE(planOf(fixture("alipay_gbk.csv")).rows.size(), StatementLayout::recognise(f.sheet).rows.size());
    }

    void alipay_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("GBK") << "alipay_gbk.csv";
        QTest::newRow("UTF-8") << "alipay_utf8.csv";
    }
    void alipay()
    {
        QFETCH(QString, file);
        const ImportPlan plan = planOf(fixture(file.toUtf8().constData()));
        QCOMPARE(plan.source, StatementSource::Alipay);
        // value() gives an empty text when the header is shorter than expected, so a header that
        // was not recognised fails the comparison and does not crash the test.
        QCOMPARE(plan.header.value(6), QStringLiteral("金额"));
        QVERIFY(plan.notes.join(QLatin1Char('\n')).contains(QStringLiteral("共10笔记录")));
        // The refunds show the three cases. A refund of a payment that was closed changes nothing.
        // One that covers a part lowers its payment, 300.00 − 120.50 = 179.50, and is itself left
        // out. The line numbers in the reasons are those of the file, notes included, so that the
        // user can find the row.
        const QStringList expected = {
            "收入 8500 2024-03-01 示例科技有限公司|三月工资|",
            "消费 28.16 2024-03-05 餐饮美食|牛肉面 大碗 兰州拉面馆|",
            "不导入 1000 2024-03-06 投资理财|余额宝-单次转入 余额宝|零钱通或余额宝的资金转移，不计收支",
            "不导入 199 2024-03-08 日用百货|收纳箱 两只 示例百货旗舰店|交易未成功（交易关闭）",
            "不导入 199 2024-03-09 示例百货旗舰店|退款-收纳箱 两只|退款，原付款（第 10 行）已关闭",
            "消费 179.5 2024-03-10 服饰装扮|衬衫 两件 示例服饰店 送父亲|部分退款：付款 300.00，退款 120.50，记入 179.50",
            "不导入 120.5 2024-03-12 示例服饰店|退款-衬衫 一件|退款，已从原付款（第 12 行）中扣除",
            "消费 1234.56 2024-03-15 交通出行|机票 北京-成都 示例航空|",
            "不导入 2000 2024-03-20 信用借还|信用卡还款 信用卡|不计收支（不计收支）",
            "不导入 58 2024-03-25 日用百货|未付款的订单 示例超市|交易未成功（交易关闭）",
            "不导入 0 1 ----------------------------------------------------------------------------------- |||不是交易记录",
            "不导入 0  导出时间:[2024-04-01 10:00:00]|||不是交易记录",
        };
        QStringList got = describeAll(plan);
        // The ten transactions are compared text by text. The statement's two closing lines are
        // covered by the size on the next line and by the summary, which counts them as 非记录行.
        QCOMPARE(got.mid(0, 10), expected.mid(0, 10));
        QCOMPARE(got.size(), 12);
        QCOMPARE(plan.rows[1].orderNo, QStringLiteral("2024030522001400000000000002")); // the tab is gone
        // The sums follow from the rows: 28.16 + 179.50 + 1234.56 = 1442.22 for the expenses, with
        // the refunded payment at what is left of it. Left out are 1000 + 2000 as neutral, 199 +
        // 120.50 as refunds and 199 + 58 as not completed.
        QCOMPARE(ImportWriter::summarize(plan).text(),
                 QStringLiteral("已导入 4 笔：收入 1 笔，共 8500.00 元；消费 3 笔，共 1442.22 元。\n"
                                "未导入 8 笔：不计收支 2 笔，共 3000.00 元；退款 2 笔，共 319.50 元；"
                                "交易未成功 2 笔，共 257.00 元；非记录行 2 笔，共 0.00 元。\n"
                                "导入的记录都在 2024年3月。"));
    }

    void wechat_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("fullRefundLine"); // the lines of the two refunded payments
        QTest::addColumn<int>("partRefundLine");
        // Both text files have the same lines, while the worksheet starts its entries eight rows
        // earlier. The numbers end up in the reasons of the refund rows, so they are part of the
        // expected text.
        QTest::newRow("UTF-8 with BOM") << "wechat_utf8_bom.csv" << 19 << 21;
        QTest::newRow("GB18030") << "wechat_gb18030.csv" << 19 << 21;
        // A workbook's rows are numbered as the worksheet numbers them.
        QTest::newRow("workbook") << "wechat.xlsx" << 11 << 13;
    }
    void wechat()
    {
        QFETCH(QString, file);
        QFETCH(int, fullRefundLine);
        QFETCH(int, partRefundLine);
        const ImportPlan plan = planOf(fixture(file.toUtf8().constData()));
        QCOMPARE(plan.source, StatementSource::WeChat);
        // A payment refunded in full is left out together with its refund. One refunded in part
        // stays, with 35.00 − 5.00 = 30.00, and only the refund is left out. A name such as
        // 商户消费-退款 stays in the remark.
        const QStringList expected = {
            "消费 12.5 2024-03-02 早餐店|包子,豆浆 商户消费|",
            "收入 200 2024-03-03 妈妈|微信红包|",
            "不导入 500 2024-03-04 转入零钱通-来自零钱||零钱通或余额宝的资金转移，不计收支",
            "不导入 88 2024-03-05 某超市|日用品 商户消费|已全额退款，不是消费",
            QStringLiteral("不导入 88 2024-03-05 某超市|退款 商户消费-退款|退款，已在原付款（第 %1 行）中扣除")
                .arg(fullRefundLine),
            "消费 30 2024-03-06 快餐店|午饭 商户消费|部分退款：付款 35.00，退款 5.00，记入 30.00",
            QStringLiteral("不导入 5 2024-03-06 快餐店|退款 商户消费-退款|退款，已在原付款（第 %1 行）中扣除")
                .arg(partRefundLine),
            "消费 16.8 2024-03-07 水果摊|扫二维码付款 买橙子|",
            "不导入 100 2024-03-08 零钱提现||不计收支（/）",
            "不导入 66 2024-03-09 网店|订单 商户消费|交易未成功（已关闭）",
        };
        QCOMPARE(describeAll(plan), expected);
        // Three rows count as refunds, 88 + 88 + 5 = 181.00: the payment that was fully refunded
        // is counted there and not as an expense. The expenses are 12.50 + 30.00 + 16.80 = 59.30.
        QCOMPARE(
            ImportWriter::summarize(plan).text(),
            QStringLiteral(
                "已导入 4 笔：收入 1 笔，共 200.00 元；消费 3 笔，共 59.30 元。\n"
                "未导入 6 笔：不计收支 2 笔，共 600.00 元；退款 3 笔，共 181.00 元；交易未成功 1 笔，共 66.00 元。\n"
                "导入的记录都在 2024年3月。"));
    }

    // An older Alipay layout: other column names, another order, refunds in
    // a column of their own, no notes naming the source.
    void olderAlipayLayout()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("old.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(
            QStringLiteral(
                "交易号,商户订单号,交易创建时间,付款时间,类型,交易对方,商品名称,金额（元）,收/支,交易状态,成功退款（元）,备注,\n"
                "2015010100001,  ,2015-01-01 10:00:00,2015-01-01 10:00:05,即时到账交易,书店,书 两本,100.00,支出,交易成功,20.00,,\n"
                "2015010200002,  ,2015/1/2 9:00,2015/1/2 9:00,即时到账交易,同事,还钱,50,收入,交易成功,0,,\n")
                .toUtf8());
        // Closed before the file is read, since the text may still be in the QFile's buffer until
        // then.
        f.close();
        const ImportPlan plan = planOf(path);
        QCOMPARE(plan.source, StatementSource::Alipay);
        // The refund column lowers the first payment, 100.00 − 20.00 = 80.00, without any refund
        // row. A 0 in that column means no refund and gives no reason. The comma at the end of
        // each line makes an empty last column, which must not upset the layout.
        QCOMPARE(describeAll(plan),
                 (QStringList{
                     "消费 80 2015-01-01 即时到账交易|书 两本 书店|部分退款：付款 100.00，退款 20.00，记入 80.00",
                     "收入 50 2015-01-02 同事|还钱|",
                 }));
        // Two columns hold numbers, and the one taken is 交易号, not the blank 商户订单号 next to it.
        QCOMPARE(plan.rows[0].orderNo, QStringLiteral("2015010100001"));
    }

    void wechatWorkbook()
    {
        QTemporaryDir dir;
        const StatementFile f = StatementFile::load(writeWeChatWorkbook(dir.path()));
        QVERIFY(f.workbook);
        const ImportPlan plan = StatementLayout::recognise(f.sheet);
        QCOMPARE(plan.source, StatementSource::WeChat);
        // The empty row left out of the file still counts in the lines.
        QCOMPARE(f.sheet[std::size_t(plan.headerRow)].line(), 7);
        QCOMPARE(plan.rows.front().line, 8);
        // The 快餐店 row has no refund row of its own: the 5.00 is read from its status, 已退款(￥5.00),
        // and taken off 35.00. The 书店 row has its date as the day number 45359.5 and its amount as
        // a number without a yen sign, and has to read like the others.
        QCOMPARE(describeAll(plan),
                 (QStringList{
                     "消费 12.5 2024-03-02 早餐店|包子,豆浆 商户消费|",
                     "消费 30 2024-03-06 快餐店|午饭 商户消费|部分退款：付款 35.00，退款 5.00，记入 30.00",
                     "不导入 500 2024-03-04 转入零钱通-来自零钱||零钱通或余额宝的资金转移，不计收支",
                     "消费 45.9 2024-03-08 书店|书 商户消费|",
                 }));
    }

    void refusedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: the fixture without an amount column
        QTest::addColumn<QString>("message");
        QTest::newRow("statement without amounts") << QByteArray() << "支付宝账单，但找不到这些列：“金额”";
        // A blank and not zero bytes, because an empty array in this column already stands for the
        // fixture.
        QTest::newRow("empty") << QByteArray(" ") << "没有可导入的记录";
        // The literal is split because "\x7f" followed by E would be read as one longer hex
        // escape, E being a hex digit. The length 10 is given because the bytes contain NULs,
        // where a plain conversion would stop.
        QTest::newRow("binary") << QByteArray("\x7f"
                                              "ELF\x02\x01\x01\x00\x00\x00",
                                              10)
                                << "不是 CSV 文本或 Excel 工作簿";
        // The first four bytes are the signature of a zip archive, so the file is taken for a
        // workbook and then fails as one. The message speaks of a workbook and not of text.
        QTest::newRow("broken workbook") << QByteArray("PK\x03\x04 not really a zip") << "不是可以读取的 Excel 工作簿";
        QTest::newRow("one column") << QByteArray("只有一列\n1\n2\n") << "至少要有日期和金额两列";
        // The header would do for a generic sheet, as it has a date and an amount. The note above
        // it names WeChat, though, so the file is held to that layout and refused for the column
        // it lacks.
        QTest::newRow("WeChat notes, no header")
            << QByteArray("微信支付账单明细\n交易时间,金额\n2024-03-01,1\n") << "微信支付账单，但找不到这些列：“收/支”";
        QTest::newRow("notes only") << QByteArray("支付宝交易记录明细查询\n账号:[x]\n") << "提到了支付宝或微信支付";
    }
    void refusedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QString path = fixture("alipay_no_amount.csv");
        // The file is written inside this block so that it is closed, and its buffer flushed,
        // before planOf opens it.
        if (!bytes.isEmpty()) {
            path = dir.filePath(QStringLiteral("refused.csv"));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        // Only a TransferError is caught. Its message is searched for the expected part, so the
        // wording around it may change without breaking the test.
        try {
            planOf(path);
            QFAIL("file accepted");
        } catch (const TransferError &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }

    // Damaged files: bytes of every fixture and of a workbook flipped, cut
    // and repeated at random (fixed seed, LEDGORA_TRANSFER_SEED to change
    // it). Each is read and recognised; a refusal is a TransferError, never
    // a crash or another exception, and every row that comes out ticked has
    // a date and an amount in range.
    void damagedFiles()
    {
        const quint32 seed = qEnvironmentVariableIsSet("LEDGORA_TRANSFER_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("LEDGORA_TRANSFER_SEED"))
                                 : 20240305u;
        // The seed is printed so that a failing run can be repeated with the same edits. The C++
        // standard fixes the sequence of mt19937, and the code takes remainders of it directly, as
        // the results of the library's distributions may differ from one standard library to
        // another.
        qInfo("damaged files: seed %u", seed);
        std::mt19937 rng(seed);
        QTemporaryDir dir;
        QStringList sources;
        for (const char *name : {"alipay_gbk.csv", "wechat_utf8_bom.csv", "bank_utf16.csv", "kinds_utf8.csv"})
            sources << fixture(name);
        sources << writeWeChatWorkbook(dir.path());
        const QString path = dir.filePath(QStringLiteral("damaged"));
        int refused = 0, read = 0;
        for (const QString &source : sources) {
            QFile in(source);
            QVERIFY(in.open(QIODevice::ReadOnly));
            const QByteArray original = in.readAll();
            // Each of the five sources is damaged 300 times, and each round starts from the
            // undamaged bytes, so the edits of different rounds do not add up.
            for (int round = 0; round < 300; ++round) {
                QByteArray bytes = original;
                const int edits = 1 + int(rng() % 8);
                // One to eight edits. The loop stops when a cut has left nothing, because the
                // position below is a remainder by the size, and a size of 0 would divide by zero.
                for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
                    const qsizetype at = qsizetype(rng() % quint32(bytes.size()));
                    // The four edits are one byte replaced, the rest cut off, up to 63 bytes
                    // repeated in place and up to 15 removed. mid() makes its own copy, so the
                    // bytes that are inserted are those from before the insertion.
                    switch (rng() % 4) {
                    case 0: bytes[at] = char(rng()); break;
                    case 1: bytes.truncate(at); break;
                    case 2: bytes.insert(at, bytes.mid(at, qsizetype(rng() % 64))); break;
                    case 3: bytes.remove(at, qsizetype(rng() % 16)); break;
                    }
                }
                QFile out(path);
                // One path serves all rounds. Truncate matters, as a shorter file would otherwise
                // keep the end of the longer one before it. The file is closed before it is read.
                QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
                out.write(bytes);
                out.close();
                try {
                    const ImportPlan plan = planOf(path);
                    ++read;
                    // Rows that are left out may hold anything, such as an invalid date. Only the
                    // ticked ones would be written, so only they are checked.
                    for (const ImportRow &r : plan.rows)
                        if (r.ticked)
                            QVERIFY(r.date.isValid() && r.units >= -Money::MaxUnits);
                } catch (const TransferError &) {
                    ++refused;
                }
            }
        }
        qInfo("damaged files: %d read, %d refused", read, refused);
        // Both outcomes must occur. If all files were refused, the rows would never be checked,
        // and if none were, the damage would be too slight to test the refusals.
        QVERIFY(read > 0 && refused > 0);
    }

    // Statements that claim far more than they hold, and ones larger than
    // any household's. Each is made here and imported by the program itself
    // from the command line, with its memory for data limited to 512 MiB
    // (left unlimited under the sanitizers, which map their own): what
    // claims a cell in the last column or a row far below costs what it
    // holds, what a worksheet cannot have and what no statement needs are
    // refused with a message, and nothing crashes.
    void hostileStatements_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("rows"); // the sheet's XML, or the CSV text
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");

        // About 21000 empty rows, 50 apart, lead down to row 1048576, the last a worksheet has,
        // which holds the one entry. A reader that filled the gaps would build over a million rows
        // for it.
        QByteArray sparse = DateAmountCaptions;
        for (int r = 50; r < 1048576; r += 50)
            sparse += "<row r=\"" + QByteArray::number(r) + "\"/>";
        sparse += "<row r=\"1048576\">" + inlineCell("A1048576", "2024-03-05") + "<c r=\"B1048576\"><v>2</v></c></row>";
        QTest::newRow("sparse rows to the last") << "sparse.xlsx" << sparse << 0 << "已导入 1 笔";

        // Rows claimed at steps of 99999 up to almost two thousand million. Each gap alone is
        // modest, so a limit on the size of a gap would not stop it; the row number itself has to
        // be held against the worksheet's last row.
        QByteArray beyond = DateAmountCaptions;
        for (qint64 r = 99999; r < 2000000000; r += 99999)
            beyond += "<row r=\"" + QByteArray::number(r) + "\"/>";
        QTest::newRow("rows beyond a worksheet's") << "beyond.xlsx" << beyond << 2 << "不是可以读取的 Excel 工作簿";

        // XFD is column 16384. If each of the 50000 rows were stored at its full width, that would
        // be 819 million cells, more than the 512 MiB even at one byte per cell. Gaps must
        // therefore cost nothing.
        QByteArray xfd = DateAmountCaptions;
        for (int r = 2; r <= 50001; ++r) {
            const QByteArray n = QByteArray::number(r);
            xfd += "<row r=\"" + n + "\">" + inlineCell("A" + n, "2024-03-05") + "<c r=\"B" + n + "\"><v>1.5</v></c>"
                   + inlineCell("XFD" + n, "x") + "</row>";
        }
        QTest::newRow("a cell in XFD on every row") << "xfd.xlsx" << xfd << 0 << "已导入 50000 笔";

        // 2147483647 is the highest 32-bit signed integer. The row after it has no number, so its
        // number would be one more than the last, and counting on in an int would overflow.
        const QByteArray lastRow = "<row r=\"2147483647\">" + inlineCell("A2147483647", "2024-03-05")
                                   + "<c r=\"B2147483647\"><v>5</v></c></row><row>" + inlineCell("A1", "2024-03-06")
                                   + "</row>";
        QTest::newRow("row 2147483647") << "last.xlsx" << DateAmountCaptions + lastRow << 2
                                        << "不是可以读取的 Excel 工作簿";

        // One line of 32 MiB with over 33 million empty cells. It has no content past the last
        // column, so it is not refused for its width, but for having nothing to import.
        QTest::newRow("a CSV of commas") << "commas.csv" << QByteArray(32 * 1024 * 1024, ',') << 2
                                         << "没有可导入的记录";

        // The amount is in column 2, and MaxColumns commas after it put the "x" into column 2 +
        // 16384 = 16386. Unlike the commas above, this is content beyond the last column, and the
        // message names its row.
        QByteArray wide = "日期,金额\n2024-03-05,1";
        wide += QByteArray(Sheet::MaxColumns, ',') + "x\n";
        QTest::newRow("a cell past the last column") << "wide.csv" << wide << 2 << "第 2 行在第 16384 列之后还有内容";

        // MaxRows short lines and the caption row make one row more than a worksheet can have.
        QByteArray tall = "日期,金额\n";
        for (qint64 r = 0; r < Sheet::MaxRows; ++r)
            tall += "1\n";
        QTest::newRow("more rows than a worksheet's") << "tall.csv" << tall << 2 << "有内容的行超过 1048576 行";
    }
    void hostileStatements()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, rows);
        QFETCH(int, status);
        QFETCH(QString, said);
        LedgerFixture f;
        const QString path = QDir(f.dir()).filePath(name);
        // The ending of the name decides what the bytes are: the XML of the rows for a workbook,
        // the text itself for a CSV file.
        if (name.endsWith(QLatin1String(".xlsx"))) {
            writeWorkbook(path, rows);
        } else {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(rows);
        }
        rows.clear();
        QProcess p;
#if !defined(__SANITIZE_ADDRESS__)
        // Runs in the child between fork and exec. The limit is kept across exec, so it holds for
        // the program and not for the test, which needs memory to build these files.
        p.setChildProcessModifier([] {
            const rlimit limit{512ul * 1024 * 1024, 512ul * 1024 * 1024};
            setrlimit(RLIMIT_DATA, &limit);
        });
#endif
        p.start(QStringLiteral(LEDGORA_EXECUTABLE),
                {QStringLiteral("--import"), path, QStringLiteral("--ledger"), f.path()});
        // The time limit matters as well: a reader that walked through each claimed cell could
        // stay within its memory and still never finish.
        QVERIFY(p.waitForFinished(120000));
        // Both channels are joined, so that the table need not say whether a message is a summary
        // or a refusal.
        const QString out = QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
        // Checked before the exit code, since exitCode() means nothing after a crash.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == status && out.contains(said), qPrintable(out));
    }

    // --import of something that is there but is no file says what it is,
    // without opening it (a named pipe would wait, /dev/zero never ends).
    void importOfNoFile_data()
    {
        QTest::addColumn<QString>("what"); // "fifo", "folder", "missing" or a path
        QTest::addColumn<QString>("said");
        QTest::newRow("a named pipe") << "fifo"
                                      << "是命名管道，不是普通文件，不能作为账单导入";
        QTest::newRow("/dev/zero") << "/dev/zero"
                                   << "“/dev/zero”是设备文件，不是普通文件，不能作为账单导入";
        QTest::newRow("a folder") << "folder"
                                  << "是文件夹，不是普通文件，不能作为账单导入";
        QTest::newRow("nothing there") << "missing"
                                       << "找不到文件";
    }
    void importOfNoFile()
    {
        QFETCH(QString, what);
        QFETCH(QString, said);
        LedgerFixture f;
        QString path = what;
        if (what == QLatin1String("fifo")) {
            // The name ends in .csv, so it is not the name that gives the pipe away. Nobody writes
            // into it, so opening it for reading would wait until the time limit of the run.
            path = QDir(f.dir()).filePath(QStringLiteral("账单.csv"));
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (what == QLatin1String("folder") || what == QLatin1String("missing")) {
            // The missing path and the folder share a name, and only the folder is made.
            path = QDir(f.dir()).filePath(QStringLiteral("账单"));
            if (what == QLatin1String("folder"))
                QVERIFY(QDir().mkpath(path));
        }
        const ProgramRun run =
            runProgram(QStringLiteral(LEDGORA_EXECUTABLE),
                       {QStringLiteral("--import"), path, QStringLiteral("--ledger"), f.path()}, 60000);
        // Status 2 means that the statement was refused before anything was written. Status 1, in
        // the tests below, means that the import into the ledger failed.
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains(said), qPrintable(run.err));
        QCOMPARE(f.value("SELECT count(*) FROM gain").toInt() + f.value("SELECT count(*) FROM expen").toInt(), 0);
    }

    // A full disk while --import writes: the command says so in its own
    // words (no row is to blame, nothing was typed), and the ledger is as
    // it was. The ledger lies on a file system of 160 KiB of its own (a
    // tmpfs in a mount namespace of the command alone).
    void importOnAFullDisk()
    {
        LedgerFixture f;
        f.addExpense("9", "2024-02-01", "旧的", QVariant());
        // The item and remark texts alone come to at least 30 bytes a row, 180000 for the 6000
        // rows, more than the 163840 bytes of the disk. The days stay between 1 and 28 so that
        // each date exists, and the negative amounts make the rows expenses.
        QByteArray rows = "日期,金额,项目,备注\n";
        for (int i = 0; i < 6000; ++i)
            rows += "2024-03-" + QByteArray::number(i % 28 + 1) + ",-" + QByteArray::number(i + 1) + ".5,项目"
                    + QByteArray::number(i) + ",备注备注备注备注" + QByteArray::number(i) + "\n";
        const QString statement = QDir(f.dir()).filePath(QStringLiteral("大账单.csv"));
        {
            QFile out(statement);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(rows);
        }
        // With the journal mode DELETE the ledger is one complete file. In WAL mode part of it
        // could still be in a second file beside it, and the bytes read next would not be the
        // whole ledger.
        f.exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        QFile ledgerFile(f.path());
        QVERIFY(ledgerFile.open(QIODevice::ReadOnly));
        const QByteArray ledger = ledgerFile.readAll();
        ledgerFile.close();
        const QString disk = QDir(f.dir()).filePath(QStringLiteral("disk"));
        QVERIFY(QDir().mkpath(disk));
        // Both names are encoded before the start, as little but plain system calls should run
        // between fork and exec. The modifier refers to these locals, so they must exist until the
        // child has been started.
        const QByteArray diskName = QFile::encodeName(disk);
        const QByteArray placed = QFile::encodeName(disk + QStringLiteral("/Ledgora.mdb"));
        QProcess p;
        p.setChildProcessModifier([&] {
            // The order matters. The child first gets a mount namespace of its own, then makes its
            // mounts private so that nothing spreads back to the system, and only then mounts the
            // small disk. Status 77 tells the test that one of these steps was not permitted.
            if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || mount("tmpfs", diskName.constData(), "tmpfs", 0, "size=160k") != 0)
                _exit(77);
            // The ledger has to be copied from memory here, because the new disk exists only
            // inside the child's namespace and hides what the test sees at that path. Status 78
            // marks a failed copy and makes the comparison with 1 below fail.
            const int fd = ::open(placed.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::write(fd, ledger.constData(), size_t(ledger.size())) != ledger.size() || ::close(fd) != 0)
                _exit(78);
        });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // HOME points to the fixture's folder, so that the command does not work with the home
        // folder of whoever runs the test.
        env.insert(QStringLiteral("HOME"), f.dir());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(LEDGORA_EXECUTABLE), {QStringLiteral("--import"), statement, QStringLiteral("--ledger"),
                                                     disk + QStringLiteral("/Ledgora.mdb")});
        QVERIFY(p.waitForFinished(120000));
        // Looked at before any other check: without the right to mount there is no full disk, and
        // the test is skipped and not failed.
        if (p.exitCode() == 77)
            QSKIP("no tmpfs can be mounted here (needs root), so a full disk cannot be arranged");
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(
            err.startsWith(QStringLiteral("磁盘已满，没有导入任何记录，账本没有改变。请腾出磁盘空间后再导入一次。")),
            qPrintable(err));
        // The general message for a failed row would name a line and speak of what the user typed.
        // Neither word may appear, as the disk is to blame.
        QVERIFY2(!err.contains(QStringLiteral("行")) && !err.contains(QStringLiteral("您输入的内容")), qPrintable(err));
    }

    // The summary says which months the added rows are in, so that the
    // user knows where to look; nothing when nothing dated is added.
    void addedMonthsTold_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QString>("line");
        // Two rows in the same month give the short form with that month alone.
        QTest::newRow("one month") << QByteArray("2024-03-05,12,午饭\n2024-03-28,8,早饭\n")
                                   << QStringLiteral("导入的记录都在 2024年3月。");
        // The years are out of order in the file, so the range has to come from the earliest and
        // the latest date and not from the first and last row. 2021 lies inside it and is not
        // named.
        QTest::newRow("years") << QByteArray("2024-12-30,12,午饭\n2019-01-05,8,早饭\n2021-06-01,3,水\n")
                               << QStringLiteral("导入的记录从 2019年1月 到 2024年12月。");
        // There is no 40th of March, so the only row is left out and no month can be told.
        QTest::newRow("none dated") << QByteArray("2024/3/40,12,午饭\n") << QString();
    }
    void addedMonthsTold()
    {
        QFETCH(QByteArray, rows);
        QFETCH(QString, line);
        QTemporaryDir dir;
        const QString path = writeFile(dir.path(), QStringLiteral("months.csv"), "日期,金额,项目\n" + rows);
        // The summary is made from the plan alone, with no ledger and before anything is written,
        // so the user could be told the months in advance.
        const QString text = ImportWriter::summarize(planOf(path)).text();
        const QStringList lines = text.split(u'\n');
        if (line.isEmpty())
            QVERIFY2(!text.contains(QStringLiteral("导入的记录")), qPrintable(text));
        else
            QCOMPARE(lines.last(), line);
    }

    void genericSignedAmounts()
    {
        ImportPlan plan = planOf(fixture("bank_utf16.csv"));
        QCOMPARE(plan.source, StatementSource::Generic);
        QCOMPARE(plan.columns.date, 0);
        QCOMPARE(plan.columns.amount, 2);
        // Without an item column, 摘要 is the item, and there is no remark.
        QCOMPARE(plan.columns.item, 1);
        QCOMPARE(plan.columns.remark, -1);
        QCOMPARE(plan.columns.rule, ColumnMapping::KindRule::PositiveIsIncome);
        // The two rows that cannot be read stay in the plan at their place, with the text that was
        // not understood. Their amount shows as 0 and their date as empty, and the rows around
        // them come in as usual.
        QCOMPARE(describeAll(plan), (QStringList{
                                        "收入 8500 2024-03-05 工资||",
                                        "消费 123.45 2024-03-06 超市||",
                                        "消费 12 2024-03-07 退货||",
                                        "消费 35.5 2024-03-08 水费||",
                                        "收入 0.01 2024-03-09 利息||",
                                        "不导入 0  错误日期||日期无法识别：“2024/3/40”",
                                        "不导入 0  格式不对||金额无法识别：“12.345.6”",
                                    }));
        // Changing the rule does not touch the rows by itself; rebuild() has to read them from the
        // sheet again. The sheet is loaded anew because planOf did not keep it. Afterwards the
        // first row, 收入 before, is 消费, and the second the other way round.
        plan.columns.rule = ColumnMapping::KindRule::PositiveIsExpense;
        StatementLayout::rebuild(plan, StatementFile::load(fixture("bank_utf16.csv")).sheet);
        QCOMPARE(ImportText::whereItGoes(plan.rows[0]), QStringLiteral("消费"));
        QCOMPARE(ImportText::whereItGoes(plan.rows[1]), QStringLiteral("收入"));
    }

    void genericKindColumn()
    {
        const ImportPlan plan = planOf(fixture("kinds_utf8.csv"));
        QCOMPARE(plan.columns.rule, ColumnMapping::KindRule::KindColumn);
        // The kind comes from its own column. 转账 is none of the kinds known, so that row keeps its
        // date and amount but is left out with the reason. The first remark has a line break
        // inside its quotes and the second has doubled quotes, which must come out as text.
        QCOMPARE(describeAll(plan), (QStringList{
                                        "收入 100.1 2024-03-01 奖金|第一行\n第二行|",
                                        "消费 0.2 2024-03-02 文具|含\"引号\"|",
                                        "消费 0.1 2024-03-03 文具||",
                                        "不导入 5 2024-03-04 未知||收支类型无法识别：“转账”",
                                    }));
    }

    void mappingIsRemembered()
    {
        QTemporaryDir dir;
        // An INI file in the temporary folder, so the test neither reads nor changes the user's
        // own settings.
        QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
        const QStringList header = {QStringLiteral("日期"), QStringLiteral("摘要"), QStringLiteral("金额"),
                                    QStringLiteral("余额")};
        // Asked once before anything is stored: an unknown header must give nothing, and not a
        // mapping full of defaults that would look like a choice.
        QVERIFY(!MappingMemory::recall(settings, header));
        ColumnMapping m;
        m.date = 0;
        m.amount = 2;
        m.item = 1;
        m.rule = ColumnMapping::KindRule::PositiveIsExpense;
        MappingMemory::remember(settings, header, m);
        const auto back = MappingMemory::recall(settings, header);
        QVERIFY(back);
        QCOMPARE(back->item, 1);
        // The remark column was never set. Its -1, meaning no such column, has to survive storing
        // and reading and must not come back as 0, which would be the date column.
        QCOMPARE(back->remark, -1);
        QCOMPARE(back->rule, ColumnMapping::KindRule::PositiveIsExpense);
        // The mapping belongs to the whole header. These are its first three captions, and the
        // columns mapped above still exist among them, yet it must not be applied.
        QVERIFY(!MappingMemory::recall(settings, header.mid(0, 3))); // another header
    }

    void writesAndSkipsDuplicates()
    {
        LedgerFixture f;
        std::unique_ptr<LedgerConnection> c(openLedger(f));
        const auto first = importFile(*c, fixture("wechat_utf8_bom.csv"));
        QCOMPARE(first.addedCount(), 4);
        // What reaches the table is the reduced amount, 30 for the payment of 35.00 with 5.00
        // refunded, in the order of the statement.
        QCOMPARE(f.rows("SELECT 消费金额, 消费日期, 消费者, 备注 FROM expen ORDER BY id"),
                 (QList<QVariantList>{{"12.5", "2024-03-02", "早餐店", "包子,豆浆 商户消费"},
                                      {"30", "2024-03-06", "快餐店", "午饭 商户消费"},
                                      {"16.8", "2024-03-07", "水果摊", "扫二维码付款 买橙子"}}));
        QCOMPARE(f.rows("SELECT 本次进帐, 进帐时间, 进帐人, 备注 FROM gain"),
                 (QList<QVariantList>{{"200", "2024-03-03", "妈妈", "微信红包"}}));
        // A record is kept for each of the four entries that were added, and none for the six rows
        // left out, so these are judged afresh if they turn up in a later statement.
        QCOMPARE(f.value("SELECT count(*) FROM imported_transaction WHERE source = 'wechat'").toInt(), 4);
        // The record points to the entry by table and id, here the only income of this ledger.
        QCOMPARE(f.value("SELECT entry_table || ':' || entry_id FROM imported_transaction WHERE order_no = "
                         "'1000039901202403030000002'")
                     .toString(),
                 QStringLiteral("gain:1"));

        // The same statement again, in its other encoding: nothing new.
        const auto again = importFile(*c, fixture("wechat_gb18030.csv"));
        QCOMPARE(again.addedCount(), 0);
        // Four duplicates and not ten: the rows that were left out the first time keep their own
        // reasons.
        QCOMPARE(again.leftOut.at(LeftOut::Duplicate).count, 4);
        // A later statement that overlaps it: only the two new rows.
        const auto later = importFile(*c, fixture("wechat_later.csv"));
        QCOMPARE(later.text().section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("已导入 2 笔：收入 1 笔，共 50.00 元；消费 1 笔，共 22.00 元。"));
        // One row of the later statement is already there. With its two new ones the ledger has 3
        // + 1 expenses and 1 + 1 incomes.
        QCOMPARE(later.leftOut.at(LeftOut::Duplicate).count, 1);
        QCOMPARE(f.value("SELECT count(*) FROM expen").toInt(), 4);
        QCOMPARE(f.value("SELECT count(*) FROM gain").toInt(), 2);

        // The file stays one that the sqlite3 shell writes.
        QProcess shell;
        // The shell writes while the test's connection is still open, so the imports must have
        // left no lock behind. The second statement gives its values by position, so it also fixes
        // the number of columns of imported_transaction.
        shell.start(
            QStringLiteral(LEDGORA_SQLITE3_SHELL),
            {f.path(), QStringLiteral("INSERT INTO expen (消费金额) VALUES ('1'); "
                                      "INSERT INTO imported_transaction VALUES ('csv', 'x', 'expen', 9, 'now');")});
        QVERIFY(shell.waitForFinished(30000));
        QCOMPARE(shell.exitCode(), 0);
        QCOMPARE(f.value("SELECT count(*) FROM expen").toInt(), 5);
    }

    // Rows that share an order number but differ in time, amount or kind
    // are different transactions, and all come in; the same transaction
    // written twice is one. Imported again, or in a later statement that
    // overlaps it, each is found; the ledger refuses a second record of one.
    void sharedOrderNumbers()
    {
        LedgerFixture f;
        std::unique_ptr<LedgerConnection> c(openLedger(f));
        ImportPlan plan = planOf(fixture("alipay_shared_orders.csv"));
        ImportWriter::markDuplicates(*c, plan);
        // The same order number appears on several rows. The third repeats the second in time,
        // amount and kind and is left out already when compared within the file, before the ledger
        // holds any of them.
        QCOMPARE(describeAll(plan).mid(0, 5), // then the statement's closing lines
                 (QStringList{QStringLiteral("消费 500 2024-03-01 住房物业|三月房租 房东|"),
                              QStringLiteral("消费 12 2024-03-02 餐饮美食|午饭 小吃店|"),
                              QStringLiteral("不导入 12 2024-03-02 餐饮美食|午饭 小吃店|"
                                             "同一笔交易（订单号 2024030100000000000000000001）在文件中已出现过"),
                              QStringLiteral("收入 12 2024-03-03 朋友|还饭钱|"),
                              QStringLiteral("消费 12 2024-03-05 餐饮美食|豆浆 早餐店|")}));
        QCOMPARE(ImportWriter::write(*c, plan).text().section(u'\n', 0, 0),
                 QStringLiteral("已导入 4 笔：收入 1 笔，共 12.00 元；消费 3 笔，共 524.00 元。"));
        QCOMPARE(f.rows("SELECT 消费金额, 消费日期 FROM expen ORDER BY id"),
                 (QList<QVariantList>{{"500", "2024-03-01"}, {"12", "2024-03-02"}, {"12", "2024-03-05"}}));

        const auto again = importFile(*c, fixture("alipay_shared_orders.csv"));
        QCOMPARE(again.addedCount(), 0);
        // Five now: the four that were written and the row that repeats one of them.
        QCOMPARE(again.leftOut.at(LeftOut::Duplicate).count, 5);
        const auto later = importFile(*c, fixture("alipay_shared_orders_later.csv"));
        QCOMPARE(later.text().section(u'\n', 0, 0),
                 QStringLiteral("已导入 1 笔：收入 0 笔，共 0.00 元；消费 1 笔，共 30.00 元。"));
        QCOMPARE(later.leftOut.at(LeftOut::Duplicate).count, 3);
        // Four entries from the first statement and one from the later, while imported_transaction
        // has two records for them. The entries can therefore not be counted or told apart by that
        // table alone.
        QCOMPARE(f.value("SELECT count(*) FROM expen").toInt() + f.value("SELECT count(*) FROM gain").toInt(), 5);

        // An older copy of the program still finds every order number.
        QCOMPARE(f.value("SELECT count(*) FROM imported_transaction WHERE source = 'alipay'").toInt(), 2);
        // A transaction is recorded once, whoever writes it.
        QProcess shell;
        // Copies the record of the later statement's 30.00 onto itself. If no such record existed,
        // nothing would be inserted and the shell would report success, so the checks below also
        // prove that the row was recorded with its amount as '30'.
        shell.start(
            QStringLiteral(LEDGORA_SQLITE3_SHELL),
            {f.path(), QStringLiteral("INSERT INTO imported_row SELECT * FROM imported_row WHERE amount = '30'")});
        QVERIFY(shell.waitForFinished(30000));
        QVERIFY(shell.exitCode() != 0);
        QVERIFY2(shell.readAllStandardError().contains("UNIQUE constraint failed"), "no key on the transactions");
    }

    void genericDuplicatesByEntry()
    {
        LedgerFixture f;
        // The ledger has 0.10 and the file 0.1. The two are compared as amounts, so a difference
        // in spelling does not let the entry in twice.
        f.addExpense("0.10", "2024-03-03", "文具", QVariant()); // stored in another spelling
        std::unique_ptr<LedgerConnection> c(openLedger(f));
        ImportPlan plan = planOf(fixture("kinds_utf8.csv"));
        ImportWriter::markDuplicates(*c, plan);
        QCOMPARE(plan.rows[2].leftOut, LeftOut::Duplicate);
        QCOMPARE(plan.rows[2].reason, QStringLiteral("账本中已有相同的记录"));
        // The row before it has the same item but another date and amount, so an equal item is not
        // enough to make a duplicate.
        QVERIFY(plan.rows[1].ticked);
        ImportWriter::write(*c, plan);
        // The generic import leaves no order numbers behind and no table for them.
        QCOMPARE(f.value("SELECT count(*) FROM sqlite_master WHERE name = 'imported_transaction'").toInt(), 0);
        ImportPlan again = planOf(fixture("kinds_utf8.csv"));
        ImportWriter::markDuplicates(*c, again);
        // Without order numbers the entries themselves are compared, and the second reading finds
        // each of them in the ledger. Nothing is written this time; the summary of the marked plan
        // is enough.
        QCOMPARE(ImportWriter::summarize(again).addedCount(), 0);
    }

    void writeIsAllOrNothing()
    {
        LedgerFixture f;
        // The trigger lets the first two expenses and the income pass and refuses the third
        // expense, so rows have gone in before the failure and there is something to roll back.
        // Its text has the form of SQLite's own message for a failed CHECK, and the import has to
        // translate the column name in it to 项目.
        f.exec("CREATE TRIGGER refuse BEFORE INSERT ON expen WHEN NEW.消费者 = '水果摊' "
               "BEGIN SELECT RAISE(ABORT, 'CHECK constraint failed: 消费者'); END");
        std::unique_ptr<LedgerConnection> c(openLedger(f));
        ImportPlan plan = planOf(fixture("wechat_utf8_bom.csv"));
        try {
            ImportWriter::write(*c, plan);
            QFAIL("the refused row was written");
        } catch (const LedgerError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("写入第 23 行（消费，项目）时出错")), qPrintable(e.message()));
            QVERIFY(e.message().contains(QStringLiteral("没有导入任何记录")));
        }
        QCOMPARE(f.value("SELECT count(*) FROM expen").toInt() + f.value("SELECT count(*) FROM gain").toInt(), 0);
        // The table for the order numbers is made by the import itself, so it belongs to the same
        // transaction and has to vanish with the rows.
        QCOMPARE(f.value("SELECT count(*) FROM sqlite_master WHERE name = 'imported_transaction'").toInt(), 0);

        // A cancel through the progress callback writes nothing either.
        f.exec("DROP TRIGGER refuse");
        int calls = 0;
        // The callback says yes until the count reaches the total and then no, so the import is
        // cancelled as late as possible, with its work done and only the commit to come.
        const auto s = ImportWriter::write(*c, plan, [&](qint64 done, qint64 total) {
            ++calls;
            return done < total;
        });
        // A cancel is no error: it comes back in the summary and nothing is thrown. The same plan
        // is written again afterwards and adds its four rows, so neither the failure nor the
        // cancel may use up the plan or leave a transaction open.
        QVERIFY(s.cancelled);
        QVERIFY(calls > 0);
        QCOMPARE(f.value("SELECT count(*) FROM expen").toInt(), 0);
        // The connection is usable after both.
        QCOMPARE(ImportWriter::write(*c, plan).addedCount(), 4);
    }

    void exportRoundTrip_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("kinds");
        // Six runs, two formats by three kinds. The enums travel as int, which Qt Test can store
        // without their being registered as types.
        for (int format : {int(Exporter::Format::Csv), int(Exporter::Format::Xlsx)})
            for (int kinds : {int(Exporter::Kinds::Income), int(Exporter::Kinds::Expense), int(Exporter::Kinds::Both)})
                QTest::addRow("%s %d", format == int(Exporter::Format::Csv) ? "csv" : "xlsx", kinds) << format << kinds;
    }
    void exportRoundTrip()
    {
        QFETCH(int, format);
        QFETCH(int, kinds);
        const auto fmt = Exporter::Format(format);
        const auto k = Exporter::Kinds(kinds);
        LedgerFixture source;
        // The entries are chosen to break a careless writer: 0.1 and 0.2 have no exact binary
        // form, the third income fills the digits of a double, and the texts hold commas, quotes,
        // a line break and first characters that a spreadsheet would act on.
        source.addIncome("0.1", "2024-03-01", "利息", "一,二\n\"三\"");
        source.addIncome("0.2", "2024-03-02", "=1+1", "-5 是一个备注");
        source.addIncome("999999999999.9999", "2024-03-31", "大额", QVariant());
        // A negative expense must come back as an expense of -12.34. Read by its sign alone it
        // would turn into an income of 12.34, which the comparison of kind and amount below would
        // show.
        source.addExpense("-12.34", "2024-02-29", "更正", "");
        source.addExpense("0.0001", "2024-12-31", "@某人", "备注");
        source.addExpense("350", "2024-03-05", "房租", "三月");
        std::unique_ptr<LedgerConnection> from(openLedger(source));
        const auto entries = Exporter::query(*from, k);
        QTemporaryDir dir;
        const QString path = dir.filePath(Exporter::defaultFileName(k, QStringLiteral("全部"), fmt));
        Exporter::write(path, fmt, k, entries);

        if (fmt == Exporter::Format::Csv) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            // The byte order mark comes first, so that spreadsheets take the file for UTF-8, and a
            // quote follows it at once.
            QVERIFY(bytes.startsWith("\xEF\xBB\xBF\""));
            if (k == Exporter::Kinds::Income)
                QVERIFY(bytes.contains("\"0.1\",\"2024-03-01\",\"利息\",\"一,二\n\"\"三\"\"\"\r\n"));
            if (k == Exporter::Kinds::Income)
                QVERIFY(bytes.contains("\"'=1+1\""));
        }

        if (fmt == Exporter::Format::Xlsx) {
            // Captions on top, a sum row (per kind for both) at the bottom with its exact cached value.
            const Sheet sheet = StatementFile::load(path).sheet;
            QCOMPARE(sheet.front().toList(), Exporter::captions(k));
            if (k == Exporter::Kinds::Both) {
                // The exact sum is 1000000000000.2999, which has 17 digits. The number cell gives
                // it back as 1000000000000.3 at 15 significant digits. The exact value is checked
                // further down on the imported entries.
                QCOMPARE(sheet[sheet.size() - 2].toList().mid(0, 2), (QStringList{"收入合计", "1000000000000.3"}));
                QCOMPARE(sheet.back().toList().mid(0, 2), (QStringList{"消费合计", "337.6601"}));
            } else if (k == Exporter::Kinds::Expense) {
                QCOMPARE(sheet.back().toList(), (QStringList{"337.6601", "", "合计"}));
            }
            // The captions and one sum row make two more rows than there are entries, or three
            // when both kinds have a sum of their own. The import has to leave these sum rows out,
            // or the count of added entries below would not match.
            QCOMPARE(int(sheet.size()), int(entries.size()) + (k == Exporter::Kinds::Both ? 3 : 2));
        }

        LedgerFixture target;
        std::unique_ptr<LedgerConnection> to(openLedger(target));
        const auto summary = importFile(*to, path);
        QCOMPARE(summary.addedCount(), int(entries.size()));
        const auto back = Exporter::query(*to, k);
        QCOMPARE(back.size(), entries.size());
        // Compared pair by pair, so the order has to agree as well, although the target's entries
        // were written in the order of the exported file and not in that of the source.
        for (std::size_t i = 0; i < back.size(); ++i) {
            QCOMPARE(back[i].kind, entries[i].kind);
            QCOMPARE(back[i].amount, entries[i].amount);
            QCOMPARE(back[i].date, entries[i].date);
            QCOMPARE(back[i].item, entries[i].item);
            QCOMPARE(back[i].remark, entries[i].remark);
        }
        // Exact sums: the program's own sum() over the imported entries.
        if (k != Exporter::Kinds::Expense)
            QCOMPARE(ImportWriter::yuan(summary.added[0].units), QStringLiteral("1000000000000.2999"));
        if (k != Exporter::Kinds::Income)
            QCOMPARE(ImportWriter::yuan(summary.added[1].units), QStringLiteral("337.6601"));
        // An export read again is all duplicates.
        QCOMPARE(importFile(*to, path).addedCount(), 0);
    }

    // Every exported cell that a spreadsheet would take for a formula (one
    // that starts with = + - @, a tab or a carriage return) gets a leading
    // apostrophe, in CSV and .xlsx alike: texts, and amounts and dates the
    // program cannot read. An amount it reads stays a number, negative too.
    // Read back by the import, the texts are what they were.
    void exportGuardsFormulas_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("csv") << int(Exporter::Format::Csv);
        QTest::newRow("xlsx") << int(Exporter::Format::Xlsx);
    }
    void exportGuardsFormulas()
    {
        QFETCH(int, format);
        const auto fmt = Exporter::Format(format);
        const bool xlsx = fmt == Exporter::Format::Xlsx;
        LedgerFixture source;
        source.addIncome("-12.5", "2024-03-05", "\t=1+1", "\r=2+2");
        // These texts already begin with an apostrophe. The first is followed by a formula
        // character and the second is not, and the export has to treat them differently.
        source.addIncome("1", "2024-03-06", "'=x", "'普通");
        source.addIncome("=3+3", "=cmd|' /C calc'!A0", "@SUM(A1)", "+1");
        source.addIncome("+4", "-2024", "-1", "\t");
        std::unique_ptr<LedgerConnection> from(openLedger(source));
        QTemporaryDir dir;
        const QString path =
            dir.filePath(Exporter::defaultFileName(Exporter::Kinds::Income, QStringLiteral("全部"), fmt));
        Exporter::write(path, fmt, Exporter::Kinds::Income, Exporter::query(*from, Exporter::Kinds::Income));

        const Sheet sheet = StatementFile::load(path).sheet;
        // The entry added last comes first, as the rows are in the order of their date texts,
        // where "-" sorts before "2" and "2" before "=". "+4" can be read as an amount and is
        // written as 4, while "-2024" is no date and is guarded as a text.
        QCOMPARE(sheet[1].toList(), (QStringList{"4", "'-2024", "'-1", "'\t"}));
        QCOMPARE(sheet[2].toList(), (QStringList{"-12.5", xlsx ? "45356" : "2024-03-05", "'\t=1+1", "'\r=2+2"}));
        // "'=x" gets a second apostrophe. With one alone the import could not tell the user's own
        // from the export's and would take it away. "'普通" needs none, since an apostrophe before
        // an ordinary character is not taken for a guard.
        QCOMPARE(sheet[3].toList(), (QStringList{"1", xlsx ? "45357" : "2024-03-06", "''=x", "'普通"}));
        QCOMPARE(sheet[4].toList(), (QStringList{"'=3+3", "'=cmd|' /C calc'!A0", "'@SUM(A1)", "'+1"}));
        // In a workbook the amounts the program reads are numbers, the rest text.
        QCOMPARE(sheet[2].isNumber(0), xlsx);
        QCOMPARE(sheet[1].isNumber(0), xlsx);
        // "=3+3" is no amount, so in the workbook too it is a text cell and not a number or a
        // formula.
        QVERIFY(!sheet[4].isNumber(0));

        LedgerFixture target;
        std::unique_ptr<LedgerConnection> to(openLedger(target));
        importFile(*to, path);
        // Two of the four entries come back: the other two have a date that cannot be read and are
        // left out by the import. The guards are gone, and the apostrophes that belonged to the
        // texts are still there.
        QCOMPARE(
            target.rows(QStringLiteral("SELECT 本次进帐, 进帐时间, 进帐人, 备注 FROM gain ORDER BY 进帐时间")),
            (QList<QVariantList>{{"-12.5", "2024-03-05", "\t=1+1", "\r=2+2"}, {"1", "2024-03-06", "'=x", "'普通"}}));
    }

    // A workbook's strings write a character as "_xHHHH_": a text that holds
    // such a sequence itself goes out and comes back as it was, and half a
    // character ("_xD800_") is never made of one.
    void workbookTextsAsWritten()
    {
        LedgerFixture source;
        // The remark holds both awkward cases: _xD800_ names half of a surrogate pair, and _x005F_
        // is the escape for the underscore itself, which a reader would turn into "_" if the
        // export did not protect it.
        source.addIncome("1", "2024-03-05", "_x0041_", "a_xD800_b_x005F_");
        std::unique_ptr<LedgerConnection> from(openLedger(source));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.xlsx"));
        Exporter::write(path, Exporter::Format::Xlsx, Exporter::Kinds::Income,
                        Exporter::query(*from, Exporter::Kinds::Income));
        // mid(2) passes over amount and date and leaves the item and the remark.
        QCOMPARE(StatementFile::load(path).sheet[1].toList().mid(2), (QStringList{"_x0041_", "a_xD800_b_x005F_"}));
        // Another program's escapes are read as their characters, but never as half of one.
        const QString other = writeWorkbook(dir.filePath(QStringLiteral("other.xlsx")),
                                            {{QStringLiteral("_x0041_"), QStringLiteral("a_xD800_b")}});
        // 0x41 is the letter A. D800 is only the first half of a pair and no character, so the
        // sequence stays as it was written.
        QCOMPARE(StatementFile::load(other).sheet[0].toList(), (QStringList{"A", "a_xD800_b"}));
    }

    void defaultFileNames()
    {
        // The kind gives the first words of the name, the period is put in as the caller words it,
        // and the format gives the ending.
        QCOMPARE(
            Exporter::defaultFileName(Exporter::Kinds::Expense, QStringLiteral("2024年3月"), Exporter::Format::Xlsx),
            QStringLiteral("消费明细 2024年3月.xlsx"));
        QCOMPARE(Exporter::defaultFileName(Exporter::Kinds::Both, QStringLiteral("2024年"), Exporter::Format::Csv),
                 QStringLiteral("收支明细 2024年.csv"));
    }

    void exportOfAMonth()
    {
        LedgerFixture f;
        f.addExpense("1", "2024-03-01", "a", "");
        f.addExpense("2", "2024-04-01", "b", "");
        // The same month in another year: a filter that looked at the month alone would let it in.
        f.addExpense("3", "2023-03-15", "c", "");
        f.addIncome("4", "2024-03-31", "d", "");
        std::unique_ptr<LedgerConnection> c(openLedger(f));
        auto items = [](const std::vector<Exporter::Entry> &es) {
            QStringList out;
            for (const auto &e : es)
                out << e.item;
            return out;
        };
        // The last argument narrows the query step by step: year and month, the year, or no limit.
        // The entries come by date and not as they were added, so "c" of 2023 is first in the last
        // list, and with both kinds the expense of the 1st stands before the income of the 31st.
        QCOMPARE(items(Exporter::query(*c, Exporter::Kinds::Both, 2024, 3)), (QStringList{"a", "d"}));
        QCOMPARE(items(Exporter::query(*c, Exporter::Kinds::Expense, 2024)), (QStringList{"a", "b"}));
        QCOMPARE(items(Exporter::query(*c, Exporter::Kinds::Expense)), (QStringList{"c", "a", "b"}));
        // A folder that cannot be written: refused with the file's name, nothing left.
        try {
            // Nobody can create a file in /proc, not even root, so the refusal does not depend on
            // who runs the tests.
            Exporter::write(QStringLiteral("/proc/消费明细.csv"), Exporter::Format::Csv, Exporter::Kinds::Expense, {});
            QFAIL("wrote into /proc");
        } catch (const TransferError &e) {
            QVERIFY(e.message().contains(QStringLiteral("消费明细.csv")));
        }
    }

    void commandLine()
    {
        LedgerFixture f;
        QString outText, errText;
        // The command writes to the streams it is given, so it can run inside the test and its
        // words can be read from the two strings.
        QTextStream out(&outText), err(&errText);
        QCOMPARE(runImportCommand(fixture("alipay_gbk.csv"), f.path(), out, err), 0);
        QVERIFY2(outText.contains(QStringLiteral("支付宝账单（GB18030）")), qPrintable(outText));
        QVERIFY2(outText.contains(QStringLiteral("已导入 4 笔：收入 1 笔，共 8500.00 元；消费 3 笔，共 1442.22 元。")),
                 qPrintable(outText));
        QCOMPARE(f.value("SELECT count(*) FROM expen").toInt(), 3);
        // A backup of the ledger as it was, before the write.
        const QStringList backups =
            QDir(f.dir() + QStringLiteral("/Ledgora 备份")).entryList({QStringLiteral("*导入前.mdb")});
        // One backup for the one import that has written so far. Its name ends in 导入前.mdb, which
        // is what the pattern looks for.
        QCOMPARE(backups.size(), 1);
        // Emptied so that the next checks see the words of the second run only. errText is emptied
        // below for the same reason.
        outText.clear();
        QCOMPARE(runImportCommand(fixture("alipay_utf8.csv"), f.path(), out, err), 0);
        QVERIFY(outText.contains(QStringLiteral("已导入 0 笔")));
        // The duplicates carry the amounts of the first import: 8500.00 + 1442.22 = 9942.22. An
        // import that finds nothing new still ends with 0.
        QVERIFY(outText.contains(QStringLiteral("重复 4 笔，共 9942.22 元")));
        // Status 2 for a statement that is refused, and status 1 below for a ledger that is not
        // there. A script that calls the command can tell the two apart.
        QCOMPARE(runImportCommand(fixture("alipay_no_amount.csv"), f.path(), out, err), 2);
        QVERIFY(errText.contains(QStringLiteral("“金额”")));
        errText.clear();
        QCOMPARE(runImportCommand(fixture("kinds_utf8.csv"), f.path() + QStringLiteral(".missing"), out, err), 1);
        QVERIFY(errText.contains(QStringLiteral("没有导入任何记录")));
    }

    // A trigger another tool added (the sqlite3 shell) that deletes every
    // expense whenever an income comes in: the command names it before it
    // writes, and the import that it made delete entries is rolled back.
    void foreignTriggerRollsBack()
    {
        LedgerFixture f;
        // The one entry that the trigger can delete. Its amount, 9, is looked for again at the
        // end.
        f.addExpense("9", "2024-02-01", "旧的", QVariant());
        QProcess shell;
        shell.start(
            QStringLiteral(LEDGORA_SQLITE3_SHELL),
            {f.path(), QStringLiteral("CREATE TRIGGER wipe AFTER INSERT ON gain BEGIN DELETE FROM expen; END;")});
        QVERIFY(shell.waitForFinished(30000));
        QCOMPARE(shell.exitCode(), 0);
        const ProgramRun run = runProgram(
            QStringLiteral(LEDGORA_EXECUTABLE),
            {QStringLiteral("--import"), fixture("wechat_utf8_bom.csv"), QStringLiteral("--ledger"), f.path()}, 60000);
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(QStringLiteral("触发器 wipe（在表 gain 上）")), qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("导入已撤回，账本没有任何改动"))
                     && run.err.contains(QStringLiteral("删除了 1 条消费记录")),
                 qPrintable(run.err));
        // Both sides of the rollback: the deleted expense is back, and on the next line the income
        // that set off the trigger is gone.
        QCOMPARE(f.rows("SELECT 消费金额 FROM expen"), (QList<QVariantList>{{"9"}}));
        QCOMPARE(f.value("SELECT count(*) FROM gain").toInt(), 0);
    }

    void commandLineProgram()
    {
        // The program itself, with no window and no display, on Ledgora.mdb
        // in its current directory.
        LedgerFixture f;
        QProcess p;
        // No --ledger is given, so the program has to find the ledger in its working directory,
        // which is the fixture's folder.
        p.setWorkingDirectory(f.dir());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both variables are removed from a copy of the environment. A display, or a platform
        // chosen for the test run, could otherwise hide that the command line needs a window
        // system.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(LEDGORA_EXECUTABLE), {QStringLiteral("--import"), fixture("wechat_utf8_bom.csv")});
        QVERIFY(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(out.contains(QStringLiteral("已导入 4 笔")),
                 qPrintable(out + QString::fromUtf8(p.readAllStandardError())));
        QCOMPARE(f.value("SELECT count(*) FROM gain").toInt(), 1);

        // The option without a file has to end with an error and not start the program in the
        // usual way, which would run into the time limit.
        p.start(QStringLiteral(LEDGORA_EXECUTABLE), {QStringLiteral("--import")});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY(p.exitCode() != 0);
    }
};

// Makes a main() with a QCoreApplication and no GUI, so the tests run without a display. The class
// is declared in this source file, so its generated moc code has to be included after it.
QTEST_GUILESS_MAIN(TestTransfer)
#include "tst_transfer.moc"
