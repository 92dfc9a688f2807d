// Times the import of a large statement and the export of a large ledger.
//
//   bench_transfer [--rows 100000] [--runs 3]
//
// Writes an Alipay statement (GB18030) and a WeChat Pay statement (UTF-8
// with a BOM) of --rows rows each, and for each measures the preview (read,
// decode, parse, recognise, check for duplicates against the ledger, and
// the preview dialog built around it) and the write into an empty ledger
// (one transaction), then a re-import against the filled ledger (every row
// a duplicate) and the export of the whole ledger to CSV and .xlsx. The
// best of --runs runs is printed; the targets are for one core, so run it
// pinned (taskset -c 0).
#include "exporter.h"
#include "importpreviewdialog.h"
#include "importwriter.h"
#include "ledgerconnection.h"
#include "statementfile.h"
#include "statementlayout.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <functional>
#include <random>

namespace {

// Makes row i as one CSV line without its line end. It draws from rng twice, the kind and then the
// amount, so a seed gives the same file only if the rows are made in order. The order number comes
// from i alone, so no two rows of a statement share it.
QString alipayRow(int i, std::mt19937 &rng)
{
    const int kind = int(rng() % 100);
    const QString direction = kind < 80 ? QStringLiteral("支出") : kind < 90 ? QStringLiteral("收入") : QStringLiteral("不计收支");
    // Six values of kind divide by 17: 0, 17, 34, 51 and 68 close an expense and 85 closes an
    // income, so a row that counts as neither is never closed.
    const QString status = kind % 17 == 0 ? QStringLiteral("交易关闭") : QStringLiteral("交易成功");
    const int fen = 1 + int(rng() % 100000);
    const QDate day = QDate(2020, 1, 1).addDays(i % 1800);
    // Each arg() fills the lowest marker still left, so the calls must follow the markers' order;
    // both %9 take the same order number. The fen need their padding: 1205 gives 12.05, where a
    // bare 5 would give 12.5.
    return QStringLiteral("%1 12:%2:00,餐饮美食,  商户%3  ,shop%3@example.com,商品 %4,%5,%6.%7,余额,%8    ,%9\t,M%9\t,,")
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

// Draws from rng just as alipayRow does, so with the same seed row i has the same kind and amount
// in both statements. The goods cell is quoted because it holds a comma, which would otherwise
// split it and shift the later columns.
QString wechatRow(int i, std::mt19937 &rng)
{
    const int kind = int(rng() % 100);
    const QString direction = kind < 80 ? QStringLiteral("支出") : kind < 90 ? QStringLiteral("收入") : QStringLiteral("/");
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

// Builds the whole statement in memory, heading lines first, and encodes it in one go. The file
// closes when f goes out of scope, so its bytes are written out before the caller loads it.
void writeStatement(const QString &path, bool alipay, int rows)
{
    // The fixed seed repeats the same rows on every call, so figures taken with equal --rows cover
    // the same data.
    std::mt19937 rng(20240305);
    QString text;
    if (alipay)
        text = QStringLiteral("支付宝交易记录明细查询\r\n导出信息：共%1笔记录\r\n-----\r\n"
                              "交易时间,交易分类,交易对方,对方账号,商品说明,收/支,金额,收/付款方式,交易状态,交易订单号,商家订单号,备注,\r\n")
                   .arg(rows);
    else
        text = QStringLiteral("微信支付账单明细,,,,,,,,,,\n共%1笔记录,,,,,,,,,,\n"
                              "交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\n")
                   .arg(rows);
    for (int i = 0; i < rows; ++i)
        text += (alipay ? alipayRow(i, rng) : wechatRow(i, rng)) + (alipay ? QStringLiteral("\r\n") : QStringLiteral("\n"));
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
    // Must come before QApplication, which picks its platform plugin while it is constructed;
    // offscreen lets the dialog be built without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rows = 100000;
    int runs = 3;
    const QStringList args = app.arguments();
    // Stops one short of the end so that args[i + 1] exists; a flag given last, without a value,
    // leaves the default.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows"))
            rows = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
    }
    QTemporaryDir dir;
    QTextStream out(stdout);
    out << "| statement | rows | file | preview (store) | preview (dialog) | write | re-import preview | export CSV | export xlsx |\n"
        << "|---|---|---|---|---|---|---|---|---|\n";
    for (bool alipay : {true, false}) {
        const QString path = dir.filePath(alipay ? QStringLiteral("alipay.csv") : QStringLiteral("wechat.csv"));
        writeStatement(path, alipay, rows);
        const QString ledger = dir.filePath(QStringLiteral("Ledgora.mdb"));
        // Call this with the connection closed, as it replaces the file underneath. The old copy
        // goes first because QFile::copy does not overwrite, and the permissions are set because a
        // copy takes those of its source, which may be read-only.
        auto freshLedger = [&] {
            QFile::remove(ledger);
            QFile::copy(QStringLiteral(LEDGORA_EMPTY_LEDGER), ledger);
            QFile::setPermissions(ledger, QFile::ReadOwner | QFile::WriteOwner);
        };
        LedgerConnection connection;
        connection.setDatabaseName(ledger);
        ImportPlan plan;
        // The plan of the last run is kept, and the write below imports it.
        const double preview = best(runs, [&] { connection.close(); freshLedger(); connection.open(); }, [&] {
            const StatementFile file = StatementFile::load(path);
            plan = StatementLayout::recognise(file.sheet);
            ImportWriter::markDuplicates(connection, plan);
        });
        const double dialog = best(runs, [] {}, [&] { ImportPreviewDialog d(&connection, path); });
        ImportWriter::Summary summary;
        // Each run needs a new empty ledger, or the second would add to what the first wrote. The
        // last run's entries stay for the steps below.
        const double write = best(runs, [&] { connection.close(); freshLedger(); connection.open(); },
                                  [&] { summary = ImportWriter::write(connection, plan); });
        // The empty setup keeps the filled ledger; a fresh one would hold nothing for the rows to
        // duplicate.
        const double again = best(runs, [] {}, [&] {
            ImportPlan p = StatementLayout::recognise(StatementFile::load(path).sheet);
            ImportWriter::markDuplicates(connection, p);
        });
        // Queried once, outside the timings, so the export figures cover writing the files and not
        // reading the ledger.
        const auto entries = Exporter::query(connection, Exporter::Kinds::Both);
        const double csv = best(runs, [] {}, [&] {
            Exporter::write(dir.filePath(QStringLiteral("out.csv")), Exporter::Format::Csv, Exporter::Kinds::Both, entries);
        });
        const double xlsx = best(runs, [] {}, [&] {
            Exporter::write(dir.filePath(QStringLiteral("out.xlsx")), Exporter::Format::Xlsx, Exporter::Kinds::Both, entries);
        });
        out << "| " << (alipay ? "Alipay, GB18030" : "WeChat, UTF-8 BOM") << " | " << rows << " | "
            << QString::number(QFileInfo(path).size() / 1048576.0, 'f', 1) << " MB | " << QString::number(preview, 'f', 0)
            << " ms | " << QString::number(dialog, 'f', 0) << " ms | " << QString::number(write, 'f', 0) << " ms ("
            << summary.addedCount() << " entries) | " << QString::number(again, 'f', 0) << " ms | "
            << QString::number(csv, 'f', 0) << " ms | " << QString::number(xlsx, 'f', 0) << " ms |\n";
        // Shows this statement's line before the work on the next one begins.
        out.flush();
        connection.close();
    }
    return 0;
}
