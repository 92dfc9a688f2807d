// Old Access (Jet) ledgers: every value read whole from the stored bytes,
// conversion to a new ledger that a failure or a kill never leaves half
// done, and the command line `Ledgora --convert`.
#include "store/jet/convertcommand.h"
#include "store/jet/jetconversion.h"
#include "store/jet/jetfile.h"
#include "store/jet/jetledger.h"
#include "store/jet/jetreaderprocess.h"
#include "store/jet/jettext.h"
#include "store/jet/jetvalues.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/values/ledgererror.h"
#include "store/values/money.h"
#include "tests/support/jetdamage.h"
#include "tests/support/programrun.h"
#include "tests/support/testseed.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <glib.h>
#include <mdbtools.h>
#include <sqlite3.h>

namespace {

using Row = QVariantList; // amount, date, item, remark; an invalid QVariant is NULL

QString fixture(const char *name) { return QStringLiteral(LEDGORA_JET_FIXTURES "/") + QLatin1String(name); }

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QString memoOf3000Lines()
{
    QString s;
    for (int i = 0; i < 3000; ++i)
        s += QStringLiteral("第%1行：买菜、水电、房租 rent;\r\n").arg(i);
    return s;
}

// The rows of the two ledger fixtures, as their sources list them.
const QList<Row> &expectedGain()
{
    static const QList<Row> rows{
        {"8500", "2003-01-15 09:30:00", "张三", "一月工资"},
        {"0.01", "2003-02-28 23:59:59", "李四", "利息 interest (ASCII+中文 mixed)"},
        {"-12.34", "1999-12-31", "Zoë Müller", "negative / Latin-1 name (compressible)"},
        {"922337203685.4775", "2100-06-01 12:00:00", "王五", memoOf3000Lines()},
        {QVariant(), QVariant(), QVariant(), QVariant()},
        {"100", "1899-12-30", "", ""},
        {"1234.5", "1890-05-04 06:07:08", "一二三", "pre-1899 date; 一 is U+4E00 (low byte 0x00)"},
    };
    return rows;
}

const QList<Row> &expectedExpen()
{
    static const QList<Row> rows{
        {"23.5", "2003-01-16 18:05:00", "张三", "买菜：猪肉、白菜"},
        {"1500", "2003-02-01", "李四", "房租"},
        {"0.1", "2003-02-02", "x", "0.1 (binary inexact as Double)"},
    };
    return rows;
}

Row rowOf(const LedgerEntry &e) { return {e.amount, e.date, e.item, e.remark}; }

// The rows of a ledger file's table, read by plain SQLite.
QList<Row> ledgerRows(const QString &path, const char *table)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray sql = QByteArray("select * from ") + table + " order by id";
    sqlite3_stmt *st = nullptr;
    QList<Row> rows;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            Row r;
            for (int c = 1; c < 5; ++c)
                r << (sqlite3_column_type(st, c) == SQLITE_NULL
                          ? QVariant()
                          : QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)))));
            rows << r;
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// Replaces the one place where `from` is stored in a file by `to`.
QByteArray patched(const QByteArray &file, const QByteArray &from, const QByteArray &to)
{
    if (file.count(from) != 1)
        qFatal("the pattern must occur exactly once in the fixture");
    QByteArray b = file;
    b.replace(b.indexOf(from), from.size(), to);
    return b;
}

QByteArray doubleBytes(double d)
{
    QByteArray b(8, '\0');
    std::memcpy(b.data(), &d, 8);
    return b;
}

using Run = ProgramRun;

Run runProgram(const QStringList &arguments) { return runProgram(QStringLiteral(LEDGORA_PROGRAM), arguments, 60000); }

QString folderListing(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).join(u',');
}

QString valueText(const QVariant &v)
{
    return v.isValid() ? QStringLiteral("“%1”").arg(v.toString()) : QStringLiteral("NULL");
}

// Everything a reading gives, one line per fact, entries and changes in order.
QStringList described(const JetLedger &l)
{
    QStringList lines{l.path, l.formatName};
    lines += l.notes;
    for (const JetLedger::Table &t : l.tables) {
        lines << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(t.name, t.nameInFile, sumText(t.sumUnits))
                     .arg(t.amounts)
                     .arg(t.entries.size());
        for (const LedgerEntry &e : t.entries)
            lines << valueText(e.amount) + valueText(e.date) + valueText(e.item) + valueText(e.remark);
    }
    for (const JetChange &c : l.changes)
        lines << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                     .arg(c.table)
                     .arg(c.row)
                     .arg(c.column, c.from, c.to, c.reason)
                     .arg(c.leftOut);
    return lines;
}

// Where the property blocks ("MR2") of a Jet 4 file's catalogue entries
// begin: the objects' properties, which libmdb reads while it reads the
// catalogue.
QList<qsizetype> propertyBlocks(const QByteArray &file)
{
    QList<qsizetype> at;
    for (qsizetype i = file.indexOf(QByteArray("MR2\0", 4)); i >= 0; i = file.indexOf(QByteArray("MR2\0", 4), i + 4))
        at << i;
    return at;
}

} // namespace

class TestJet : public QObject {
    Q_OBJECT

    QTemporaryDir m_scratch;

private slots:
    // Both ledger fixtures give exactly the rows they were made with, and
    // the new ledger holds them byte for byte: NULL apart from '', the time
    // of day kept, dates before 1899-12-30 and after 2100, a memo far beyond
    // 16 KiB, compressed and uncompressed Unicode, 0.1 as a Double.
    void ledgerFixtures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("Currency amounts") << fixture("ledger_fixture_currency.mdb");
        QTest::newRow("Double amounts") << fixture("ledger_fixture_double.mdb");
    }

    void ledgerFixtures()
    {
        QFETCH(QString, file);
        const JetLedger ledger = readJetLedger(file);
        QCOMPARE(ledger.formatName, QStringLiteral("Access 2000–2003（Jet 4）"));
        QList<Row> gain, expen;
        for (const LedgerEntry &e : ledger.tables[0].entries)
            gain << rowOf(e);
        for (const LedgerEntry &e : ledger.tables[1].entries)
            expen << rowOf(e);
        QCOMPARE(gain.size(), expectedGain().size());
        for (int i = 0; i < gain.size(); ++i)
            QVERIFY2(gain[i] == expectedGain()[i], qPrintable(QStringLiteral("gain row %1").arg(i + 1)));
        QCOMPARE(expen, expectedExpen());
        QCOMPARE(sumText(ledger.tables[0].sumUnits), QStringLiteral("922337213507.6475"));
        QCOMPARE(sumText(ledger.tables[1].sumUnits), QStringLiteral("1523.6"));
        QVERIFY(ledger.changes.empty());
        QVERIFY2(ledger.notes.isEmpty(), qPrintable(ledger.notes.join(u'\n')));

        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("new.mdb"));
        JetConversion::writeNewLedger(ledger, target);
        QCOMPARE(ledgerRows(target, "gain"), expectedGain());
        QCOMPARE(ledgerRows(target, "expen"), expectedExpen());
        QCOMPARE(folderListing(dir.path()), QStringLiteral("new.mdb")); // no temporary file left
        LedgerConnection connection;
        connection.setDatabaseName(target);
        connection.open(); // the program's own check of a ledger
        QVERIFY(connection.isOpen());
    }

    // Texts whose stored form libmdb's own conversion gets wrong.
    void textTraps_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("beyond the BMP, text")
            << fixture("non_bmp_v2000.mdb") << "t"
            << "s" << QStringList{QStringLiteral("\U00020BB7野家 (U+20BB7)"), QStringLiteral("一丁 ok")};
        QTest::newRow("beyond the BMP, memo")
            << fixture("non_bmp_v2000.mdb") << "t"
            << "m" << QStringList{QStringLiteral("emoji \U0001F600 end"), QStringLiteral("BMP only")};
        QTest::newRow("Jet 3 in GBK") << fixture("ucanaccess__charsetGBK.mdb") << "table1"
                                      << "field1" << QStringList{QStringLiteral("GBK编码")};
    }

    void textTraps()
    {
        QFETCH(QString, file);
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QStringList, values);
        JetFile jet(file);
        auto t = jet.table(table);
        QVERIFY(t);
        const int c = t->columnIndex(column);
        QVERIFY(c >= 0);
        std::vector<JetCell> cells;
        QStringList got;
        while (t->next({c}, cells)) {
            QCOMPARE(cells[0].kind, JetCell::Text);
            QCOMPARE(cells[0].replaced, 0);
            got << cells[0].text;
        }
        QCOMPARE(got, values);
    }

    // Compressed Unicode of many scripts, as Access wrote it: every row as
    // libmdb's own conversion reads it, which is right for text of the BMP.
    void compressedUnicodeAsLibmdb()
    {
        const QString file = fixture("jackcess__testUnicodeCompV2003.mdb");
        JetFile jet(file);
        auto t = jet.table(QStringLiteral("Table"));
        QVERIFY(t);
        const int c = t->columnIndex(QStringLiteral("Unicode"));
        std::vector<JetCell> cells;
        QStringList ours;
        while (t->next({c}, cells))
            ours << cells[0].text;

        MdbHandle *mdb = mdb_open(QFile::encodeName(file).constData(), MDB_NOFLAGS);
        QVERIFY(mdb && mdb_read_catalog(mdb, MDB_TABLE));
        MdbTableDef *def = mdb_read_table_by_name(mdb, const_cast<gchar *>("Table"), MDB_TABLE);
        QVERIFY(def);
        mdb_read_columns(def);
        mdb_rewind_table(def);
        std::vector<char> bound(MDB_BIND_SIZE);
        int length = 0;
        mdb_bind_column(def, c + 1, bound.data(), &length);
        QStringList theirs;
        while (mdb_fetch_row(def))
            theirs << QString::fromUtf8(bound.data(), length);
        mdb_free_tabledef(def);
        mdb_close(mdb);
        QVERIFY(ours.size() >= 8);
        QCOMPARE(ours, theirs);
        QVERIFY(ours.contains(QStringLiteral("Мир")));
        QVERIFY(ours.contains(QStringLiteral("漢字仮名交じり文")));
    }

    // Stored text bytes the fixtures do not hold: mode switches of
    // compressed Unicode, halves of characters, bytes of no character.
    void textBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("codePage"); // empty: Jet 4
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("replaced");
        QTest::newRow("compressed, then two-byte, then compressed") << QByteArray("\xff\xfe"
                                                                                  "ab"
                                                                                  "\x00"
                                                                                  "\x01\x4e\x03\x4e"
                                                                                  "\x00"
                                                                                  "c",
                                                                                  11)
                                                                    << QByteArray() << QStringLiteral("ab丁七c") << 0;
        QTest::newRow("surrogate pair") << QByteArray("\x42\xd8\xb7\xdf", 4) << QByteArray()
                                        << QStringLiteral("\U00020BB7") << 0;
        QTest::newRow("high surrogate alone") << QByteArray("\x42\xd8"
                                                            "a\x00",
                                                            4)
                                              << QByteArray() << QStringLiteral("\uFFFDa") << 1;
        QTest::newRow("odd byte at the end") << QByteArray("a\x00"
                                                           "b",
                                                           3)
                                             << QByteArray() << QStringLiteral("a\uFFFD") << 1;
        QTest::newRow("GBK") << QByteArray("\xd5\xc5\xc8\xfd", 4) << QByteArray("GBK") << QStringLiteral("张三") << 0;
        QTest::newRow("GBK, a lead byte at the end")
            << QByteArray("a\xd5", 2) << QByteArray("GBK") << QStringLiteral("a\uFFFD") << 1;
    }

    void textBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, codePage);
        QFETCH(QString, text);
        QFETCH(int, replaced);
        const JetText::Decoded d = codePage.isEmpty()
                                       ? JetText::fromJet4(bytes.constData(), int(bytes.size()))
                                       : JetText::fromCodePage(bytes.constData(), int(bytes.size()), codePage);
        QCOMPARE(d.text, text);
        QCOMPARE(d.replaced, replaced);
    }

    void amountsAndDates_data()
    {
        QTest::addColumn<int>("kind"); // 0 double, 1 single, 2 decimal, 3 date
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");        // empty: not carried
        QTest::addColumn<QString>("roundedFrom"); // for a date: "sub-second" when a fraction of a second is dropped
        auto row = [](const char *name, int kind, double v, const char *text, const char *from) {
            QTest::newRow(name) << kind << v << QString::fromUtf8(text) << QString::fromUtf8(from);
        };
        row("0.1 stays 0.1", 0, 0.1, "0.1", "");
        row("four decimals exact", 0, 1234.5678, "1234.5678", "");
        row("fifth decimal rounds up", 0, 0.12345, "0.1235", "0.12345");
        row("half away from zero, negative", 0, -0.00005, "-0.0001", "-0.00005");
        row("rounds to zero", 0, 0.00002, "0", "0.00002");
        row("too large", 0, 1e16, "", "");
        row("not a number", 0, std::nan(""), "", "");
        row("Single 0.1", 1, 0.1, "0.1", "");
        row("Decimal -123.456789", 2, -123.456789, "-123.4568", "-123.456789");
        row("the day count's start", 3, 0, "1899-12-30", "");
        row("before it, with a time", 3, -1.25, "1899-12-29 06:00:00", "");
        row("half a day after it", 3, 0.5, "1899-12-30 12:00:00", "");
        row("a leap day", 3, 36585, "2000-02-29", "");
        row("the last second Access keeps", 3, 2958465.999988426, "9999-12-31 23:59:59", "");
        row("a quarter second", 3, 36526 + 0.25 / 86400, "2000-01-01", "sub-second");
        row("beyond year 9999", 3, 3e6, "", "");
    }

    void amountsAndDates()
    {
        QFETCH(int, kind);
        QFETCH(double, value);
        QFETCH(QString, text);
        QFETCH(QString, roundedFrom);
        QString got;
        QString from;
        if (kind == 3) {
            const auto d = JetValues::fromJetDate(value);
            got = d ? d->text : QString();
            from = d && d->subSecond ? QStringLiteral("sub-second") : QString();
        } else {
            std::optional<JetValues::Amount> a;
            if (kind == 0)
                a = JetValues::fromDouble(value);
            else if (kind == 1)
                a = JetValues::fromSingle(float(value));
            else
                a = JetValues::fromDecimal(value < 0, 123456789, 6);
            got = a ? QString::fromStdString(Money::format(a->units)) : QString();
            from = a ? a->roundedFrom : QString();
        }
        QCOMPARE(got, text);
        QCOMPARE(from, roundedFrom);
    }

    // A rounding is listed and the entry carried; an amount no ledger can
    // hold is listed and its entry left out, and the command says so.
    void roundingsAndLeftOut()
    {
        QTemporaryDir dir;
        const QString old = dir.filePath(QStringLiteral("old.mdb"));
        QByteArray b = readAll(fixture("ledger_fixture_double.mdb"));
        b = patched(b, doubleBytes(0.1), doubleBytes(0.12345));
        b = patched(b, doubleBytes(0.01), doubleBytes(1e300));
        writeAll(old, b);
        const JetLedger ledger = readJetLedger(old);
        QCOMPARE(ledger.tables[0].entries.size(), std::size_t(6));
        QCOMPARE(ledger.tables[1].entries[2].amount, QVariant(QStringLiteral("0.1235")));
        QCOMPARE(sumText(ledger.tables[1].sumUnits), QStringLiteral("1523.6235"));
        QCOMPARE(ledger.changes.size(), std::size_t(2));
        QCOMPARE(ledger.leftOut(), 1);
        for (const JetChange &c : ledger.changes) {
            if (c.leftOut) {
                QCOMPARE(c.table, 0);
                QCOMPARE(c.row, 2);
                QCOMPARE(c.column, QStringLiteral("本次进帐"));
            } else {
                QCOMPARE(c.table, 1);
                QCOMPARE(c.row, 3);
                QCOMPARE(c.from, QStringLiteral("0.12345"));
                QCOMPARE(c.to, QStringLiteral("0.1235"));
                QVERIFY(c.reason.contains(QStringLiteral("四舍五入")));
            }
        }
        const QString target = dir.filePath(QStringLiteral("new.mdb"));
        const Run run = runProgram({QStringLiteral("--convert"), old, target});
        QCOMPARE(run.status, 2);
        QVERIFY2(run.out.contains(QStringLiteral("改动：expen 第 3 条，“消费金额”：0.12345 → 0.1235")),
                 qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("未转入：gain 第 2 条")), qPrintable(run.out));
        QVERIFY2(run.err.contains(QStringLiteral("有 1 条记录没能转入")), qPrintable(run.err));
        QCOMPARE(ledgerRows(target, "gain").size(), 6);
    }

    // Files that cannot be converted: a clear message naming the file and
    // the fault, status 1, nothing written, the old file untouched.
    void refused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("said");
        const QByteArray currency = readAll(fixture("ledger_fixture_currency.mdb"));
        QByteArray encoded = currency;
        // The header from 0x18 is RC4 with a fixed key; flipping stored bits
        // flips the decoded ones, which sets the key the pages are encoded with.
        for (int i = 0; i < 4; ++i)
            encoded[0x3e + i] = char(encoded[0x3e + i] ^ (0x5a + i));
        QByteArray catalogue = currency;
        for (int i = 0; i < 4096; ++i)
            catalogue[2 * 4096 + i] = char((i * 37 + 11) & 0xff);
        // The income rows' page: its first row's place in the page's row
        // table points beyond the page, so libmdb would skip rows unseen.
        QByteArray rowTable = currency;
        const QByteArray remark = QByteArray(reinterpret_cast<const char *>(u"一月工资"), 8);
        const int page = int(rowTable.indexOf(remark) / 4096);
        QVERIFY(page > 0 && rowTable[page * 4096] == 0x01);
        rowTable[page * 4096 + 0x0e] = char(0xf0);
        rowTable[page * 4096 + 0x0f] = char(0x1f);
        // A table named gain without the ledger's amount column.
        QByteArray noAmount = readAll(fixture("cjk_table_name_v2003.mdb"));
        noAmount = patched(noAmount, QByteArray(reinterpret_cast<const char *>(u"家庭账本"), 8),
                           QByteArray(reinterpret_cast<const char *>(u"gain"), 8));
        QTest::newRow("not a Jet file") << QByteArray("收入 8500\n") << QStringLiteral("不是 Microsoft Access");
        // Damage that crashed libmdb, and that made it loop while its memory grew.
        QTest::newRow("the catalogue's map of used pages misplaced")
            << JetDamage::usageMapMisplaced(currency) << QStringLiteral("已损坏");
        QTest::newRow("a catalogue entry's property chunk too short")
            << JetDamage::propertyChunkClaiming(currency, 6) << QStringLiteral("已损坏");
        QTest::newRow("a ledger of this program")
            << readAll(QStringLiteral(LEDGORA_EMPTY_LEDGER)) << QStringLiteral("不是 Microsoft Access");
        QTest::newRow("cut off") << currency.left(4096 * 5 + 100) << QStringLiteral("截断");
        QTest::newRow("table list overwritten") << catalogue << QStringLiteral("已损坏");
        QTest::newRow("encoded with a key") << encoded << QStringLiteral("已加密");
        QTest::newRow("a row's place on its page overwritten") << rowTable << QStringLiteral("只读到");
        QTest::newRow("neither table") << readAll(fixture("cjk_table_name_v2003.mdb")) << QStringLiteral("家庭账本");
        QTest::newRow("gain without its amount column") << noAmount << QStringLiteral("没有金额列“本次进帐”");
        QTest::newRow("no tables at all")
            << readAll(fixture("jackcess__emptyJet4.mdb")) << QStringLiteral("没有数据表");
    }

    void refused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString old = dir.filePath(QStringLiteral("旧账本.mdb"));
        writeAll(old, bytes);
        const Run run = runProgram({QStringLiteral("--convert"), old, dir.filePath(QStringLiteral("new.mdb"))});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(QFileInfo(old).absoluteFilePath()), qPrintable(run.err));
        QVERIFY2(run.err.contains(said), qPrintable(run.err));
        // One message, in Chinese: none of libmdb's own English warnings.
        QVERIFY2(run.err.startsWith(QStringLiteral("转换失败：")) && run.err.count(u'\n') == 1, qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        QCOMPARE(folderListing(dir.path()), QStringLiteral("旧账本.mdb"));
        QCOMPARE(readAll(old), bytes);
    }

    // What the child process reads and sends is what reading in this
    // process gives, fact for fact, refusals included.
    void readApartAsInProcess_data()
    {
        QTest::addColumn<QString>("file");
        for (const char *name : {"ledger_fixture_currency.mdb", "ledger_fixture_double.mdb", "big_expen_100k.mdb",
                                 "cjk_table_name_v2003.mdb", "jackcess__emptyJet4.mdb"})
            QTest::newRow(name) << fixture(name);
        // Changes: a rounding and an entry left out.
        QByteArray changed =
            patched(readAll(fixture("ledger_fixture_double.mdb")), doubleBytes(0.1), doubleBytes(0.12345));
        changed = patched(changed, doubleBytes(1500), doubleBytes(1e300));
        writeAll(m_scratch.filePath(QStringLiteral("changed.mdb")), changed);
        QTest::newRow("with changes") << m_scratch.filePath(QStringLiteral("changed.mdb"));
    }

    void readApartAsInProcess()
    {
        QFETCH(QString, file);
        QStringList here, apart;
        try {
            here = described(readJetLedger(file));
        } catch (const LedgerError &e) {
            here = QStringList{QStringLiteral("refused %1").arg(int(e.kind())), e.message()};
        }
        qint64 lastDone = -1, lastTotal = -1;
        try {
            apart = described(JetReaderProcess::read(file, [&](qint64 done, qint64 total) {
                lastDone = done;
                lastTotal = total;
                return true;
            }));
        } catch (const LedgerError &e) {
            apart = QStringList{QStringLiteral("refused %1").arg(int(e.kind())), e.message()};
        }
        QCOMPARE(apart.size(), here.size());
        QCOMPARE(apart, here);
        if (!here.first().startsWith(QStringLiteral("refused")))
            QCOMPARE(lastDone, lastTotal);
    }

    // A reading that is ended: the child that loops while its memory grows
    // is stopped by its limit on memory, or, when its limit is far away, by
    // going quiet; 取消 stops a sound one. Each says what happened.
    void readingEnded_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("memory");
        QTest::addColumn<int>("quietSeconds");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("said");
        const QByteArray currency = readAll(fixture("ledger_fixture_currency.mdb"));
        const QString growing = m_scratch.filePath(QStringLiteral("growing.mdb"));
        writeAll(growing, JetDamage::propertyChunkClaiming(currency, 6));
        const QString looping = m_scratch.filePath(QStringLiteral("looping.mdb"));
        writeAll(looping, JetDamage::propertyChunkClaiming(currency, 1));
        QTest::newRow("out of its memory")
            << growing << (qint64(64) << 20) << 30 << false << int(LedgerError::Kind::NotALedger)
            << QStringLiteral("已损坏：读取时出了错");
        QTest::newRow("quiet") << looping << qint64(0) << 1 << false << int(LedgerError::Kind::NotALedger)
                               << QStringLiteral("已损坏：读取时 1 秒没有进展，已停止读取");
        QTest::newRow("cancelled") << fixture("big_expen_100k.mdb") << qint64(0) << 30 << true
                                   << int(LedgerError::Kind::Cancelled) << QStringLiteral("读取已取消");
    }

    void readingEnded()
    {
        QFETCH(QString, file);
        QFETCH(qint64, memory);
        QFETCH(int, quietSeconds);
        QFETCH(bool, cancel);
        QFETCH(int, kind);
        QFETCH(QString, said);
        JetReaderProcess::Limits limits;
        limits.memoryBytes = memory;
        limits.quietSeconds = quietSeconds;
        try {
            JetReaderProcess::read(
                file, [&](qint64, qint64) { return !cancel; }, limits);
            QFAIL("the reading went through");
        } catch (const LedgerError &e) {
            QCOMPARE(int(e.kind()), kind);
            QVERIFY2(e.message().contains(said), qPrintable(e.message()));
        }
    }

    // Damaged old ledgers, as a failing disk or a copy cut short leaves
    // them: bytes changed anywhere or in the catalogue (the table list that
    // libmdb follows first, and trusts: where its rows are, its entries'
    // properties), files cut at a page's end or elsewhere. Each is read as the program reads it; the result is the
    // entries or a message that names the file, and never this process
    // crashed or hung. The file is never written.
    void damagedFiles()
    {
        struct Source {
            QByteArray bytes;
            int pageSize;
            QList<qsizetype> properties;
        };
        std::vector<Source> sources;
        // The two ledgers twice: only their rows are read beyond the catalogue.
        for (const char *name :
             {"ledger_fixture_currency.mdb", "ledger_fixture_double.mdb", "ledger_fixture_currency.mdb",
              "ledger_fixture_double.mdb", "jackcess__emptyJet4.mdb", "cjk_table_name_v2003.mdb", "non_bmp_v2000.mdb",
              "jackcess__testUnicodeCompV2003.mdb", "ucanaccess__charsetGBK.mdb"}) {
            const QByteArray bytes = readAll(fixture(name));
            const int pageSize = bytes[0x14] == 0 ? 2048 : 4096;
            sources.push_back({bytes, pageSize, propertyBlocks(bytes)});
        }
        QRandomGenerator random(testSeed());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("旧账本.mdb"));
        // Far more than a small file needs, and soon reached by a loop.
        JetReaderProcess::Limits limits;
        limits.memoryBytes = qint64(64) << 20;
        limits.quietSeconds = 5;
        int read = 0, refused = 0, failedReading = 0;
        for (int i = 0; i < 300; ++i) {
            const Source &source = sources[random.bounded(quint32(sources.size()))];
            QByteArray b = source.bytes;
            const int pages = int(b.size() / source.pageSize);
            switch (random.bounded(5)) {
            case 0: // bytes anywhere
                for (int n = 1 + random.bounded(4); n > 0; --n)
                    b[random.bounded(b.size())] = char(random.bounded(256));
                break;
            case 1: // a byte of the catalogue's table definition (page 2): counts and where its rows are
                b[2 * source.pageSize + random.bounded(64)] = char(random.bounded(256));
                break;
            case 2:
            case 3: // a byte of a catalogue entry's properties: chunk lengths, types, names
                if (source.properties.isEmpty())
                    b[2 * source.pageSize + random.bounded(source.pageSize)] = char(random.bounded(256));
                else
                    b[source.properties[random.bounded(source.properties.size())] + 4 + random.bounded(60)] =
                        char(random.bounded(256));
                break;
            default: // cut short, mostly at a page's end, where it passes the size check
                b.truncate(random.bounded(3) ? qsizetype(3 + random.bounded(pages - 3)) * source.pageSize
                                             : random.bounded(b.size()));
                break;
            }
            writeAll(path, b);
            try {
                JetReaderProcess::read(path, {}, limits);
                ++read;
            } catch (const LedgerError &e) {
                ++refused;
                QVERIFY2(e.message().contains(path), qPrintable(QStringLiteral("case %1: %2").arg(i).arg(e.message())));
                failedReading += e.message().contains(QStringLiteral("读取时出了错"));
            }
            QVERIFY2(readAll(path) == b, qPrintable(QStringLiteral("case %1: the file changed").arg(i)));
        }
        qInfo("%d damaged files read, %d refused (%d of them ended the reading process)", read, refused, failedReading);
        QVERIFY(read > 0 && refused > 0);
    }

    void convertCommand()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("新账本.mdb"));
        Run run = runProgram({QStringLiteral("--convert"), fixture("ledger_fixture_currency.mdb"), target});
        QCOMPARE(run.status, 0);
        QVERIFY(run.err.isEmpty());
        QVERIFY2(run.out.contains(QStringLiteral("收入（gain）：7 条，金额合计 922337213507.6475")),
                 qPrintable(run.out));
        QVERIFY(run.out.contains(QStringLiteral("支出（expen）：3 条，金额合计 1523.6")));
        QVERIFY(run.out.contains(QStringLiteral("全部 10 条记录都已转入")));
        QCOMPARE(ledgerRows(target, "expen"), expectedExpen());

        // An existing file is never overwritten.
        const QByteArray before = readAll(target);
        run = runProgram({QStringLiteral("--convert"), fixture("ledger_fixture_double.mdb"), target});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(QStringLiteral("已经存在")), qPrintable(run.err));
        QCOMPARE(readAll(target), before);

        // A file with only the expense table: the income table is made empty, and that is said.
        const QString one = dir.filePath(QStringLiteral("one.mdb"));
        run = runProgram({QStringLiteral("--convert"), fixture("big_expen_100k.mdb"), one});
        QCOMPARE(run.status, 0);
        QVERIFY(run.out.contains(QStringLiteral("收入（gain）：0 条")));
        QVERIFY(run.out.contains(QStringLiteral("支出（expen）：100000 条")));
        QVERIFY(run.out.contains(QStringLiteral("没有收入表 gain")));
        QCOMPARE(ledgerRows(one, "expen").size(), 100000);

        run = runProgram({QStringLiteral("--convert"), fixture("ledger_fixture_currency.mdb")});
        QCOMPARE(run.status, 64);
        QVERIFY(run.err.contains(QStringLiteral("用法")));

        // The help lists the command with its usage.
        run = runProgram({QStringLiteral("--help")});
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.contains(QStringLiteral("Ledgora --convert 旧账本.mdb 新账本.mdb")), qPrintable(run.out));
    }

    // The start-up conversion keeps the old file beside the new ledger,
    // byte for byte, under a name that says what it is.
    void convertInPlace()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Ledgora.mdb"));
        const QByteArray original = readAll(fixture("ledger_fixture_currency.mdb"));
        writeAll(path, original);
        const QString kept = JetConversion::convertInPlace(readJetLedger(path), path);
        QCOMPARE(kept, dir.filePath(QStringLiteral("Ledgora (旧版 Access 账本).mdb")));
        QCOMPARE(readAll(kept), original);
        QCOMPARE(ledgerRows(path, "gain"), expectedGain());
        QCOMPARE(folderListing(dir.path()), QStringLiteral("Ledgora (旧版 Access 账本).mdb,Ledgora.mdb"));

        // A second old ledger put in place later keeps the first one's copy.
        writeAll(path, readAll(fixture("ledger_fixture_double.mdb")));
        QCOMPARE(JetConversion::convertInPlace(readJetLedger(path), path),
                 dir.filePath(QStringLiteral("Ledgora (旧版 Access 账本 2).mdb")));
        QCOMPARE(readAll(kept), original);
    }

    // A conversion killed at any moment: the old file stays as it was, and
    // the ledger's name holds either nothing / the old file, or the whole
    // checked new ledger; never half of one.
    void killedDuringConversion_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("Ledgora --convert OLD NEW") << false;
        QTest::newRow("start-up conversion in place") << true;
    }

    void killedDuringConversion()
    {
        QFETCH(bool, inPlace);
        const QByteArray original = readAll(fixture("big_expen_100k.mdb"));
        const QByteArray originalHash = QCryptographicHash::hash(original, QCryptographicHash::Sha256);
        QTemporaryDir dir;
        const QString old = dir.filePath(inPlace ? QStringLiteral("Ledgora.mdb") : QStringLiteral("old.mdb"));
        const QString target = inPlace ? old : dir.filePath(QStringLiteral("Ledgora.mdb"));
        const QString kept = dir.filePath(QStringLiteral("Ledgora (旧版 Access 账本).mdb"));
        auto start = [&](QProcess &p) {
            if (inPlace)
                p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--convert-in-place"), old});
            else
                p.start(QStringLiteral(LEDGORA_PROGRAM), {QStringLiteral("--convert"), old, target});
            QVERIFY(p.waitForStarted());
        };
        auto reset = [&] {
            QDir d(dir.path());
            // What a killed conversion left behind stays, for the next
            // conversion to clear away.
            for (const QString &f : d.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
                if (!f.contains(QStringLiteral("转换中")))
                    QVERIFY(d.remove(f));
            writeAll(old, original);
        };
        auto leftovers = [&](const QString &pattern = QStringLiteral("*转换中*.tmp")) {
            return QDir(dir.path()).entryList({pattern}, QDir::Files | QDir::Hidden);
        };

        // Whole runs tell how long a conversion takes here; the shorter of
        // two, so that a slow first run does not push the kills past the end.
        qint64 whole = 0;
        for (int r = 0; r < 2; ++r) {
            reset();
            QElapsedTimer clock;
            clock.start();
            QProcess p;
            start(p);
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitCode(), 0);
            whole = r == 0 ? clock.elapsed() : std::min(whole, clock.elapsed());
            QCOMPARE(ledgerRows(target, "expen").size(), 100000);
        }

        const int kills = 12;
        int cutShort = 0;
        int leftBehind = 0;
        // Twelve kills spread over a conversion's time; on a loaded machine
        // the conversions under test may take longer than the timed ones, so
        // while none has left a temporary file, up to twelve more land later.
        int made = 0;
        for (int k = 0; k < kills || (leftBehind == 0 && k < 2 * kills); ++k, ++made) {
            reset();
            QProcess p;
            start(p);
            QTest::qWait(k < kills ? int(whole * (k + 1) / (kills + 1)) : int(whole * (k - kills + 2) / 4));
            p.kill();
            p.waitForFinished(10000);
            // Each conversion clears away what the killed one before it left.
            const int left = int(leftovers().size());
            QVERIFY2(left <= 1, qPrintable(leftovers().join(QLatin1Char(' '))));
            leftBehind += left;
            const QByteArray oldNow =
                readAll(inPlace ? (QFileInfo::exists(kept) && !JetFile::looksLikeJet(target) ? kept : old) : old);
            QVERIFY2(QCryptographicHash::hash(oldNow, QCryptographicHash::Sha256) == originalHash,
                     qPrintable(QStringLiteral("kill %1: the old file changed").arg(k)));
            if (JetFile::looksLikeJet(target) || !QFileInfo::exists(target)) {
                ++cutShort;
                continue;
            }
            // The name holds a ledger: then it is the whole one.
            QVERIFY2(ledgerRows(target, "expen").size() == 100000,
                     qPrintable(QStringLiteral("kill %1: half a ledger").arg(k)));
            if (inPlace)
                QCOMPARE(QCryptographicHash::hash(readAll(kept), QCryptographicHash::Sha256), originalHash);
        }
        qInfo("%d of %d kills within %lld ms landed before the new ledger took its name", cutShort, made, whole);
        QVERIFY2(cutShort >= kills / 4, "too few kills landed during the conversion");

        // The next conversion clears away the temporary files of the killed ones.
        QVERIFY2(leftBehind > 0, "no kill left a temporary file");
        reset();
        QProcess p;
        start(p);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(leftovers(QStringLiteral("*转换中*")), QStringList());
    }

    // A temporary file that a running conversion holds is not another
    // conversion's to remove.
    void runningConversionKeepsItsFile()
    {
        QTemporaryDir dir;
        const QString busy = dir.filePath(QStringLiteral(".Ledgora-转换中-AbCdEf.tmp"));
        writeAll(busy, QByteArray("being written"));
        const int held = ::open(QFile::encodeName(busy).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(held >= 0);
        QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
        const Run run = runProgram({QStringLiteral("--convert"), fixture("ledger_fixture_currency.mdb"),
                                    dir.filePath(QStringLiteral("Ledgora.mdb"))});
        ::close(held);
        QCOMPARE(run.status, 0);
        QCOMPARE(readAll(busy), QByteArray("being written"));
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*转换中*")}, QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(busy).fileName()});
    }
};

int main(int argc, char *argv[])
{
    // The Jet reader's child, which the reader starts from this executable.
    if (const std::optional<int> served = JetReaderProcess::serveIfAsked(argc, argv))
        return *served;
    // The child of killedDuringConversion: the start-up conversion alone.
    if (argc == 3 && std::strcmp(argv[1], "--convert-in-place") == 0) {
        QCoreApplication app(argc, argv);
        const QString path = QString::fromLocal8Bit(argv[2]);
        try {
            JetConversion::convertInPlace(readJetLedger(path), path);
        } catch (const LedgerError &e) {
            qWarning("%s", qPrintable(e.message()));
            return 1;
        }
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestJet test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_jet.moc"
