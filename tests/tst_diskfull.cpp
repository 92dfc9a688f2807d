// A full disk while an entry is written: the write is refused with a clear
// error, the entry keeps what was typed, and the file keeps what it held.

#include "store/dataset/dataset.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/statements.h"
#include "store/sqlite/storeinternal.h"
#include "store/values/money.h"
#include "store/values/numbertext.h"
#include "store/values/parameter.h"
#include "tests/support/foldersnapshot.h"
#include "tests/support/ledgerfixture.h"
#include "tests/support/peerprocess.h"
#include "tests/support/testseed.h"
#include "ui/window/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaEnum>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <grp.h>
#include <optional>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

using Kind = LedgerError::Kind;

// Order matters: an index into this array also picks the entry in fields and typed, so 3 is the
// remark throughout.
const QString GainColumns[4] = {QStringLiteral("本次进帐"), QStringLiteral("进帐时间"), QStringLiteral("进帐人"),
                                QStringLiteral("备注")};

// Runs one statement on the given handle and returns the first column of its first row as text. A
// statement that fails to prepare or yields no row gives a null QString, which toInt() turns into
// 0; finalizing the null statement left by a failed prepare does nothing.
QString pragma(sqlite3 *db, const QByteArray &sql)
{
    sqlite3_stmt *st = nullptr;
    QString v;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        v = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return v;
}

using PeerProcess::kindName;
using PeerProcess::say;

} // namespace

class TestDiskFull : public QObject {
    Q_OBJECT

private slots:
    void diskFull_data();
    void diskFull();
};

void TestDiskFull::diskFull_data()
{
    QTest::addColumn<bool>("inserting");
    QTest::newRow("new entry with a long remark") << true;
    QTest::newRow("changed entry with a long remark") << false;
}

// Simulates the full disk with SQLite's page limit, so no real volume has to be filled. The post
// is tried under the limit, everything is compared with what was captured beforehand, then the
// limit is lifted and the same post is repeated.
void TestDiskFull::diskFull()
{
    QFETCH(bool, inserting);
    LedgerFixture fixture;
    for (int i = 0; i < 5; ++i)
        fixture.addIncome(QString::number(100 + i), QStringLiteral("2024-03-0%1").arg(i + 1), QStringLiteral("工资"),
                          QStringLiteral("备注"));
    MainWindow window(MainWindowOptions{fixture.path(), [] { return QDate(2024, 3, 5); }});
    Dataset *ds = window.incomeList();
    QCOMPARE(ds->recordCount(), 5);
    // The page limit belongs to one connection, so it has to be set on the handle the window
    // itself writes through.
    sqlite3 *db = StoreInternal::handle(*window.connection());
    const int pages = pragma(db, "PRAGMA page_count").toInt();
    QCOMPARE(pragma(db, "PRAGMA max_page_count = " + QByteArray::number(pages + 1)).toInt(), pages + 1);

    int fields[4];
    for (int c = 0; c < 4; ++c)
        fields[c] = ds->fieldIndex(GainColumns[c]);
    QString remark;
    // At least 300000 characters cannot fit in one extra page, since SQLite pages hold at most
    // 65536 bytes.
    for (int i = 0; remark.size() < 300000; ++i)
        remark += QStringLiteral("第%1行：买菜、水电、房租 rent;\r\n").arg(i);
    const QVariant typed[4] = {QStringLiteral("99.99"), QStringLiteral("2024-03-20"), QStringLiteral("年终奖"), remark};
    // Rows and raw bytes are captured before the entry is opened, as the baseline for the checks
    // after the refusal.
    const QList<QVariantList> rowsBefore = fixture.rows(QStringLiteral("select * from gain order by id"));
    const QByteArray bytesBefore = fileBytes(fixture.path());
    const QVariantList storedBefore = {ds->cell(2, fields[3]).toVariant()};

    if (inserting)
        ds->append();
    else {
        ds->setCurrentRow(2);
        ds->edit();
    }
    for (int c = 0; c < 4; ++c)
        ds->setFieldValue(fields[c], typed[c]);
    try {
        ds->post();
        // QFAIL returns from the test, so a post that wrongly succeeds never reaches the checks
        // below.
        QFAIL("the post went through on a full disk");
    } catch (const LedgerError &e) {
        QCOMPARE(kindName(e.kind()), "DiskFull");
        QVERIFY2(e.message().contains(QStringLiteral("磁盘已满"))
                     && e.message().contains(QFileInfo(fixture.path()).absoluteFilePath()),
                 qPrintable(e.message()));
    }
    // A refused post must leave the dataset in the mode it was in, or the second post would have
    // nothing to save.
    QCOMPARE(ds->state(), inserting ? Dataset::State::Insert : Dataset::State::Edit);
    for (int c = 0; c < 4; ++c)
        QCOMPARE(ds->fieldValue(fields[c]), typed[c]);
    // While the typed remark stays in the field, the row's cell must still show the stored one. A
    // new entry has no stored row to compare.
    if (!inserting)
        QCOMPARE(QVariantList{ds->cell(2, fields[3]).toVariant()}, storedBefore);
    QCOMPARE(fixture.value(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(fixture.rows(QStringLiteral("select * from gain order by id")), rowsBefore);
    QCOMPARE(fileBytes(fixture.path()), bytesBefore);

    // Once there is room, the same post goes through as typed.
    pragma(db, "PRAGMA max_page_count = 1073741823");
    ds->post();
    QCOMPARE(ds->state(), Dataset::State::Browse);
    // The key is read after the post, so the query finds the new row as well as the changed one.
    const QVariant id = ds->fieldValue(ds->keyField());
    QCOMPARE(fixture.rows(QStringLiteral("select 本次进帐, 进帐时间, 进帐人, 备注 from gain where id = ?"), {id}),
             (QList<QVariantList>{{typed[0], typed[1], typed[2], typed[3]}}));
    QCOMPARE(fixture.value(QStringLiteral("select count(*) from gain")).toInt(), inserting ? 6 : 5);
}

// Amounts that another program stored in exponent form are summed the same
// whatever the user's locale: a German one reads "1.5e3" only up to the '.'.

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TestDiskFull test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_diskfull.moc"
