// What the program calls itself: its product name in every text a user
// reads (the title of each message box, the printed report and its file's
// creator), while "Ledgora" names only files (Ledgora.mdb) and the command.
#include "store/sqlite/ledgerconnection.h"
#include "tests/support/boxwatch.h"
#include "tests/support/ledgerfixture.h"
#include "ui/backup/backupservice.h"
#include "ui/charts/ledgerreport.h"
#include "ui/common/programname.h"
#include "ui/jet/jetstartup.h"
#include "ui/transfer/transferactions.h"
#include "ui/window/mainwindow.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Each check goes through the program's own objects: an action runs, and whatever title or printed
// text comes out is compared with programName(), so changing the name there needs no change here.
// messageBoxTitles() runs once per row of its data function, with a new ledger, window and folder
// each time. report() needs no window; it saves a PDF and reads it back through popplerText(),
// because the name has to be found in the finished file.
class TestProductName : public QObject {
    Q_OBJECT

private:
    enum Path { BackUpNow, ImportNoStatement, OldAccessLedger };

    // The text a tool of poppler-utils prints for a PDF file.
    static QString popplerText(const QString &tool, const QStringList &arguments)
    {
        // findExecutable() gives an empty string when the tool is not on the PATH. The message
        // returned then takes the place of the PDF's text, so the caller's QVERIFY2 fails and
        // prints it.
        const QString program = QStandardPaths::findExecutable(tool);
        if (program.isEmpty())
            return QStringLiteral("%1 (poppler-utils) is needed: scripts/install-deps").arg(tool);
        QProcess p;
        p.start(program, arguments);
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

private slots:
    void messageBoxTitles_data()
    {
        // The enum travels through the table as an int, which Qt's meta-type system already knows;
        // the switch casts it back.
        QTest::addColumn<int>("path");
        QTest::newRow("备份… tells how it ended") << int(BackUpNow);
        QTest::newRow("导入账单… of a file that is no statement") << int(ImportNoStatement);
        QTest::newRow("an old Access ledger at start") << int(OldAccessLedger);
    }
    void messageBoxTitles()
    {
        QFETCH(int, path);
        LedgerFixture fixture;
        MainWindow window(MainWindowOptions{fixture.path()});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTemporaryDir dir;
        // Must exist before the switch, since the boxes open while the actions there run and their
        // titles are read only afterwards.
        BoxWatch boxes(QStringLiteral("不转换，退出(&N)"));
        switch (Path(path)) {
        case BackUpNow: {
            BackupService service(window.parts(), fixture.path());
            service.backUpNow();
            break;
        }
        case ImportNoStatement: {
            const QString file = dir.filePath(QStringLiteral("随便.csv"));
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("just one line\n");
            // Closed before the import so that the line is on disk when the file is read.
            f.close();
            window.transferActions()->importFile(file);
            break;
        }
        case OldAccessLedger: {
            const QString old = dir.filePath(QStringLiteral("Ledgora.mdb"));
            QVERIFY(QFile::copy(QStringLiteral(LEDGORA_JET_FIXTURES "/ledger_fixture_currency.mdb"), old));
            QCOMPARE(JetStartup::offer(old), JetStartup::Outcome::Stop);
            break;
        }
        }
        // Without this check an action that showed no box would pass, as the loop below would have
        // nothing to compare.
        QVERIFY(!boxes.titles.isEmpty());
        for (const QString &title : boxes.titles)
            QCOMPARE(title, programName());
    }

    // The report says who made it by the same name, on the page and in the
    // PDF file's properties.
    void report()
    {
        LedgerFixture fixture;
        // The date lies in March 2024, the month collect() is asked for below.
        fixture.addIncome(1500, "2024-03-01", "工资", "");
        LedgerConnection connection;
        connection.setDatabaseName(fixture.path());
        connection.open();
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("报表.pdf"));
        LedgerReport::savePdf(LedgerReport::collect(connection, 2024, 3), pdf);

        // "-" sends the text to standard output, which is where popplerText() reads it.
        const QString text = popplerText(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY2(text.contains(programName() + QStringLiteral(" 制表于")), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("Ledgora")), qPrintable(text));
        const QString info = popplerText(QStringLiteral("pdfinfo"), {pdf});
        // The newline ends the match right after the name, so a creator with anything added behind
        // it fails.
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Creator:\\s+") + programName() + QLatin1Char('\n'))),
                 qPrintable(info));
    }
};

QTEST_MAIN(TestProductName)
#include "tst_productname.moc"
