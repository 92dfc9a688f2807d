// Times the import of a large statement and the export of a large ledger,
// and measures the memory that reading a statement takes.
//
//   bench_transfer [--rows 100000] [--runs 3] [--times | --memory] [--memory-mb 100]
//
// Times: writes an Alipay statement (GB18030) and a WeChat Pay statement
// (UTF-8 with a BOM) of --rows rows each, and for each measures the preview
// (read, decode, parse, recognise, check for duplicates against the ledger,
// and the preview dialog built around it) and the write into an empty
// ledger (one transaction), then a re-import against the filled ledger
// (every row a duplicate) and the export of the whole ledger to CSV and
// .xlsx. The best of --runs runs is printed; the targets are for one core,
// so run it pinned (taskset -c 0).
//
// Memory: writes the same two statements at about --memory-mb MiB each,
// files that claim far more than they hold (a workbook whose rows run to a
// worksheet's last, one with a cell in XFD on 200,000 rows, one of a
// worksheet's 1,048,576 rows all empty, a CSV of commas) and a CSV at the
// sheet's limits, and reads each in a process of its own, once as the
// store's preview (read, recognise, duplicates against an empty ledger) and
// once as the preview dialog: the peak resident memory (VmHWM) of each, and
// what the process held before it read.
#include "store/sqlite/ledgerconnection.h"
#include "store/transfer/exporter.h"
#include "store/transfer/importwriter.h"
#include "store/transfer/statementfile.h"
#include "store/transfer/statementlayout.h"
#include "ui/transfer/importpreviewdialog.h"
#include "ui/transfer/importpreviewmodel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTextStream>

#include <zip.h>

#include <cstdio>
#include <functional>
#include <random>

namespace {

QString alipayRow(int i, std::mt19937 &rng)
{
    const int kind = int(rng() % 100);
    const QString direction = kind < 80   ? QStringLiteral("支出")
                              : kind < 90 ? QStringLiteral("收入")
                                          : QStringLiteral("不计收支");
    const QString status = kind % 17 == 0 ? QStringLiteral("交易关闭") : QStringLiteral("交易成功");
    const int fen = 1 + int(rng() % 100000);
    const QDate day = QDate(2020, 1, 1).addDays(i % 1800);
    return QStringLiteral(
               "%1 12:%2:00,餐饮美食,  商户%3  ,shop%3@example.com,商品 %4,%5,%6.%7,余额,%8    ,%9\t,M%9\t,,")
        .arg(day.toString(Qt::ISODate))
        .arg(i % 60, 2, 10, QLatin1Char('0'))
        .arg(i % 500)
        .arg(i)
        .arg(direction)
        .arg(fen / 100)
        .arg(fen % 100, 2, 10, QLatin1Char('0'))
        .arg(status)
        .arg(QStringLiteral("2020%1").arg(i, 20, 10, QLatin1Char('0')));
}

QString wechatRow(int i, std::mt19937 &rng)
{
    const int kind = int(rng() % 100);
    const QString direction = kind < 80   ? QStringLiteral("支出")
                              : kind < 90 ? QStringLiteral("收入")
                                          : QStringLiteral("/");
    const int fen = 1 + int(rng() % 100000);
    const QDate day = QDate(2020, 1, 1).addDays(i % 1800);
    return QStringLiteral("%1 08:15:30,商户消费,商户%2,\"商品,%3\",%4,¥%5.%6,零钱,支付成功,%7\t,%8\t,/")
        .arg(day.toString(Qt::ISODate))
        .arg(i % 500)
        .arg(i)
        .arg(direction)
        .arg(fen / 100)
        .arg(fen % 100, 2, 10, QLatin1Char('0'))
        .arg(QStringLiteral("42%1").arg(i, 20, 10, QLatin1Char('0')))
        .arg(100000 + i);
}

void writeStatement(const QString &path, bool alipay, int rows)
{
    std::mt19937 rng(20240305);
    QString text;
    if (alipay)
        text =
            QStringLiteral(
                "支付宝交易记录明细查询\r\n导出信息：共%1笔记录\r\n-----\r\n"
                "交易时间,交易分类,交易对方,对方账号,商品说明,收/支,金额,收/付款方式,交易状态,交易订单号,商家订单号,备注,\r\n")
                .arg(rows);
    else
        text =
            QStringLiteral("微信支付账单明细,,,,,,,,,,\n共%1笔记录,,,,,,,,,,\n"
                           "交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\n")
                .arg(rows);
    for (int i = 0; i < rows; ++i)
        text +=
            (alipay ? alipayRow(i, rng) : wechatRow(i, rng)) + (alipay ? QStringLiteral("\r\n") : QStringLiteral("\n"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    if (alipay) {
        QStringEncoder gb("GB18030");
        f.write(QByteArray(gb(text)));
    } else {
        f.write("\xEF\xBB\xBF" + text.toUtf8());
    }
}

// Resident memory of this process, in KiB: now (VmRSS) or at its peak (VmHWM).
long residentKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// A workbook of one worksheet with these rows (the XML inside <sheetData>).
void writeWorkbook(const QString &path, const QByteArray &rows)
{
    const QByteArray sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        + rows + "</sheetData></worksheet>";
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    zip_source_t *source = zip ? zip_source_buffer(zip, sheet.constData(), zip_uint64_t(sheet.size()), 0) : nullptr;
    if (!source || zip_file_add(zip, "xl/worksheets/sheet1.xml", source, 0) < 0 || zip_close(zip) != 0)
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray inlineCell(const QByteArray &ref, const QByteArray &text)
{
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Child: reads `path` as the store's preview or as the preview dialog and
// prints "BEFORE PEAK ROWS" (KiB, KiB, rows of the preview; -1 when
// refused), then the refusal on a line of its own.
int peakOf(const QString &path, const QString &ledger, bool dialog)
{
    LedgerConnection connection;
    connection.setDatabaseName(ledger);
    connection.open();
    const long before = residentKiB("VmRSS:");
    long rows = -1;
    QString refusal;
    try {
        if (dialog) {
            ImportPreviewDialog d(&connection, path);
            rows = long(d.model()->plan().rows.size());
        } else {
            const StatementFile file = StatementFile::load(path);
            ImportPlan plan = StatementLayout::recognise(file.sheet);
            ImportWriter::markDuplicates(connection, plan);
            rows = long(plan.rows.size());
        }
    } catch (const LedgerError &e) {
        refusal = e.message();
    }
    std::printf("%ld %ld %ld\n%s\n", before, residentKiB("VmHWM:"), rows, refusal.toUtf8().constData());
    return 0;
}

void memoryTable(const QString &program, const QTemporaryDir &dir, double mib, QTextStream &out)
{
    const QString ledger = dir.filePath(QStringLiteral("empty.mdb"));
    QFile::copy(QStringLiteral(LEDGORA_EMPTY_LEDGER), ledger);
    QFile::setPermissions(ledger, QFile::ReadOwner | QFile::WriteOwner);
    struct Case {
        QString name;
        QString file;
    };
    std::vector<Case> cases;
    // Rows per MiB, from the 100,000-row statements (15.0 and 12.1 MiB).
    const QString alipay = dir.filePath(QStringLiteral("alipay-big.csv"));
    writeStatement(alipay, true, int(mib * 100000 / 15.0));
    cases.push_back({QStringLiteral("Alipay, GB18030"), alipay});
    const QString wechat = dir.filePath(QStringLiteral("wechat-big.csv"));
    writeStatement(wechat, false, int(mib * 100000 / 12.1));
    cases.push_back({QStringLiteral("WeChat, UTF-8 BOM"), wechat});

    const QByteArray captions = "<row r=\"1\">" + inlineCell("A1", "日期") + inlineCell("B1", "金额") + "</row>";
    QByteArray sparse = captions;
    for (int r = 50; r < 1048576; r += 50)
        sparse += "<row r=\"" + QByteArray::number(r) + "\"/>";
    sparse += "<row r=\"1048576\">" + inlineCell("A1048576", "2024-03-05") + "<c r=\"B1048576\"><v>2</v></c></row>";
    writeWorkbook(dir.filePath(QStringLiteral("sparse.xlsx")), sparse);
    cases.push_back(
        {QStringLiteral("workbook: rows to a worksheet's last"), dir.filePath(QStringLiteral("sparse.xlsx"))});
    QByteArray xfd = captions;
    for (int r = 2; r <= 200001; ++r) {
        const QByteArray n = QByteArray::number(r);
        xfd += "<row r=\"" + n + "\">" + inlineCell("A" + n, "2024-03-05") + "<c r=\"B" + n + "\"><v>1.5</v></c>"
               + inlineCell("XFD" + n, "x") + "</row>";
    }
    writeWorkbook(dir.filePath(QStringLiteral("xfd.xlsx")), xfd);
    cases.push_back(
        {QStringLiteral("workbook: a cell in XFD on 200,000 rows"), dir.filePath(QStringLiteral("xfd.xlsx"))});
    QByteArray empty;
    for (int r = 1; r <= 1048576; ++r)
        empty += "<row/>";
    writeWorkbook(dir.filePath(QStringLiteral("empty.xlsx")), empty);
    cases.push_back({QStringLiteral("workbook: 1,048,576 empty rows"), dir.filePath(QStringLiteral("empty.xlsx"))});
    writeBytes(dir.filePath(QStringLiteral("commas.csv")), QByteArray(qsizetype(mib * 1048576), ','));
    cases.push_back({QStringLiteral("CSV of commas"), dir.filePath(QStringLiteral("commas.csv"))});
    // As many rows and cells as a sheet holds: 1,048,576 rows of 16 cells.
    QByteArray full;
    full.reserve(34 * 1024 * 1024);
    for (qint64 r = 0; r < Sheet::MaxRows; ++r)
        full += "1,2,3,4,5,6,7,8,9,0,1,2,3,4,5,6\n";
    writeBytes(dir.filePath(QStringLiteral("full.csv")), full);
    cases.push_back(
        {QStringLiteral("CSV at a sheet's limits (rows, cells)"), dir.filePath(QStringLiteral("full.csv"))});

    out << "\n| file | size | preview rows | before reading | peak, preview (store) | peak, preview (dialog) |\n"
        << "|---|---|---|---|---|---|\n";
    out.flush();
    for (const Case &c : cases) {
        QStringList cells;
        long before = -1, rows = -1;
        QString refusal;
        for (const char *mode : {"store", "dialog"}) {
            QProcess p;
            p.start(program, {QStringLiteral("--peak-of"), c.file, QStringLiteral("--ledger"), ledger,
                              QStringLiteral("--mode"), QLatin1String(mode)});
            if (!p.waitForFinished(600000) || p.exitCode() != 0)
                qFatal("the child for %s failed: %s", qPrintable(c.file), p.readAllStandardError().constData());
            const QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
            const QList<QByteArray> v = lines.value(0).split(' ');
            refusal = QString::fromUtf8(lines.value(1));
            before = v.value(0).toLong();
            rows = v.value(2).toLong();
            cells << QStringLiteral("%1 MiB").arg(v.value(1).toLong() / 1024.0, 0, 'f', 0);
        }
        const double size = QFileInfo(c.file).size() / 1048576.0;
        out << "| " << c.name << " | " << QString::number(size, 'f', size < 1 ? 2 : 1) << " MiB | "
            << (rows < 0 ? QStringLiteral("refused: ") + refusal : QString::number(rows)) << " | "
            << QString::number(before / 1024.0, 'f', 0) << " MiB | " << cells.join(QStringLiteral(" | ")) << " |\n";
        out.flush();
    }
}

// Returns the shortest time of work in milliseconds (2500000 ns is 2.5). setup runs before each
// timing and outside it. What the last call of work leaves behind stays for the caller, and main
// relies on that for the plan, the summary and the filled ledger.
double best(int runs, const std::function<void()> &setup, const std::function<void()> &work)
{
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        setup();
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rows = 100000;
    int runs = 3;
    double memoryMib = 100;
    bool times = true, memory = true;
    QString peakFile, ledgerFile, mode;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        if (args[i] == QLatin1String("--rows"))
            rows = next.toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = next.toInt();
        else if (args[i] == QLatin1String("--memory-mb"))
            memoryMib = next.toDouble();
        else if (args[i] == QLatin1String("--peak-of"))
            peakFile = next;
        else if (args[i] == QLatin1String("--ledger"))
            ledgerFile = next;
        else if (args[i] == QLatin1String("--mode"))
            mode = next;
        else if (args[i] == QLatin1String("--times"))
            memory = false;
        else if (args[i] == QLatin1String("--memory"))
            times = false;
    }
    if (!peakFile.isEmpty())
        return peakOf(peakFile, ledgerFile, mode == QLatin1String("dialog"));
    QTemporaryDir dir;
    QTextStream out(stdout);
    if (memory) {
        memoryTable(app.applicationFilePath(), dir, memoryMib, out);
        if (!times)
            return 0;
        out << "\n";
    }
    out << "| statement | rows | file | preview (store) | preview (dialog) | write | re-import preview | export CSV | export xlsx |\n"
        << "|---|---|---|---|---|---|---|---|---|\n";
    for (bool alipay : {true, false}) {
        const QString path = dir.filePath(alipay ? QStringLiteral("alipay.csv") : QStringLiteral("wechat.csv"));
        writeStatement(path, alipay, rows);
        const QString ledger = dir.filePath(QStringLiteral("Ledgora.mdb"));
        auto freshLedger = [&] {
            QFile::remove(ledger);
            QFile::copy(QStringLiteral(LEDGORA_EMPTY_LEDGER), ledger);
            QFile::setPermissions(ledger, QFile::ReadOwner | QFile::WriteOwner);
        };
        LedgerConnection connection;
        connection.setDatabaseName(ledger);
        ImportPlan plan;
        const double preview = best(
            runs,
            [&] {
                connection.close();
                freshLedger();
                connection.open();
            },
            [&] {
                const StatementFile file = StatementFile::load(path);
                plan = StatementLayout::recognise(file.sheet);
                ImportWriter::markDuplicates(connection, plan);
            });
        const double dialog = best(
            runs, [] {}, [&] { ImportPreviewDialog d(&connection, path); });
        ImportWriter::Summary summary;
        const double write = best(
            runs,
            [&] {
                connection.close();
                freshLedger();
                connection.open();
            },
            [&] { summary = ImportWriter::write(connection, plan); });
        const double again = best(
            runs, [] {},
            [&] {
                ImportPlan p = StatementLayout::recognise(StatementFile::load(path).sheet);
                ImportWriter::markDuplicates(connection, p);
            });
        const auto entries = Exporter::query(connection, Exporter::Kinds::Both);
        const double csv = best(
            runs, [] {},
            [&] {
                Exporter::write(dir.filePath(QStringLiteral("out.csv")), Exporter::Format::Csv, Exporter::Kinds::Both,
                                entries);
            });
        const double xlsx = best(
            runs, [] {},
            [&] {
                Exporter::write(dir.filePath(QStringLiteral("out.xlsx")), Exporter::Format::Xlsx, Exporter::Kinds::Both,
                                entries);
            });
        out << "| " << (alipay ? "Alipay, GB18030" : "WeChat, UTF-8 BOM") << " | " << rows << " | "
            << QString::number(QFileInfo(path).size() / 1048576.0, 'f', 1) << " MB | "
            << QString::number(preview, 'f', 0) << " ms | " << QString::number(dialog, 'f', 0) << " ms | "
            << QString::number(write, 'f', 0) << " ms (" << summary.addedCount() << " entries) | "
            << QString::number(again, 'f', 0) << " ms | " << QString::number(csv, 'f', 0) << " ms | "
            << QString::number(xlsx, 'f', 0) << " ms |\n";
        out.flush();
        connection.close();
    }
    return 0;
}
