// 连接共享账本… and the copies of 文件: the test button against a real
// server (a success with the numbers of entries, the failures in Chinese, a
// password field when the server wants one), 确定 remembering the
// connection, and a copy from the menu asking for a password. A password
// never reaches the settings or the log.

#include "store/postgres/pgconnection.h"
#include "store/postgres/pgledgersettings.h"
#include "store/settings/programsettings.h"
#include "tests/support/boxwatch.h"
#include "tests/support/dialoganswers.h"
#include "tests/support/errorcatcher.h"
#include "tests/support/ledgerfixture.h"
#include "tests/support/ledgerrows.h"
#include "tests/support/pgtestserver.h"
#include "ui/postgres/connectdialog.h"
#include "ui/postgres/sharedledgeractions.h"
#include "ui/window/mainwindow.h"

#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Drives the connect dialog and the shared-ledger copies against one PostgreSQL server that
// initTestCase starts and seeds. Qt Test runs the slots in the order they are declared, and they
// share the server's tables: testButton counts the seeded rows, so it has to come before the two
// copy tests, which truncate those tables. The dialog tests find widgets by object name and work
// through fill and testNow. Logged messages pile up from the first step to the last, where
// cleanupTestCase searches them for the password.
const QString Database = QStringLiteral("familyledger");
// A single quote, a backslash and a non-ASCII character make the password fail wherever it is
// quoted or encoded badly on its way to the server. Its plain beginning is what
// passwordIsNeverKept looks for in the settings file.
const QString Secret = QStringLiteral("kitchen-42'\\秘");

// Every message the program logs, to look for the password in.
QStringList &logged()
{
    static QStringList l;
    return l;
}
// Set in initTestCase. keepMessage hands each message on to it, so Qt Test still prints and counts
// warnings as usual.
QtMessageHandler previousHandler = nullptr;
void keepMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    logged() << message;
    previousHandler(type, context, message);
}

} // namespace

class TestConnectDialog : public QObject {
    Q_OBJECT

    PgTestServer m_server;
    QTemporaryDir m_dir;
    // The program's own settings file, in a config folder of the test's own.
    QString settingsPath() const { return m_dir.filePath(QStringLiteral("Ledgora/Ledgora.conf")); }

    // Leaves the service, password and sslmode fields as they are; a test that needs those sets
    // them itself.
    void fill(ConnectDialog &d, const QString &host, const QString &database, const QString &user)
    {
        d.findChild<QLineEdit *>(QStringLiteral("host"))->setText(host);
        d.findChild<QLineEdit *>(QStringLiteral("dbname"))->setText(database);
        d.findChild<QLineEdit *>(QStringLiteral("user"))->setText(user);
    }
    // Clicks the test button and waits up to 15 seconds for the dialog to finish. The wait sits in
    // a lambda because the macro leaves its function with a bare return on failure, which a
    // function returning QString can't do. After a timeout the failure is recorded, but the text
    // shown at that moment is still returned.
    QString testNow(ConnectDialog &d)
    {
        QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("testButton")), Qt::LeftButton);
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!d.isTesting(), 15000); }();
        return d.resultText();
    }

private slots:
    void initTestCase()
    {
        // Installed before the server starts, so that messages from the set-up are searched too.
        previousHandler = qInstallMessageHandler(keepMessage);
        // grandma has to give a password on the Unix socket, whatever the database. mother gets in
        // without one, which most rows of testButton count on.
        m_server.setHbaLines({QStringLiteral("local all grandma scram-sha-256")});
        // start, setupLedger and psql share one convention here: an empty string is success,
        // anything else is the text of the failure.
        const QString failed = m_server.start();
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const QString out =
            m_server.setupLedger({QStringLiteral("--database"), Database, QStringLiteral("--member"),
                                  QStringLiteral("mother"), QStringLiteral("--member"), QStringLiteral("grandma")});
        QVERIFY2(out.isEmpty(), qPrintable(out));
        // Doubles the quote for the SQL literal: kitchen-42' becomes kitchen-42''. The backslash
        // stays single, since PostgreSQL by default takes it literally in a plain '...' string.
        QString quotedSecret = Secret;
        quotedSecret.replace(u'\'', QStringLiteral("''"));
        QVERIFY(
            m_server
                .psql(QStringLiteral("postgres"), QStringLiteral("ALTER ROLE grandma PASSWORD '%1'").arg(quotedSecret))
                .isEmpty());
        // Two incomes and one expense: the 2 条 and 1 条 that testButton_data expects.
        QVERIFY(m_server
                    .psql(Database, QStringLiteral("INSERT INTO gain(本次进帐) VALUES (1), (2); "
                                                   "INSERT INTO expen(消费金额) VALUES (3)"))
                    .isEmpty());
        // A service file of the test's own, as pg_service.conf would hold one.
        QFile services(m_dir.filePath(QStringLiteral("pg_service.conf")));
        QVERIFY(services.open(QIODevice::WriteOnly));
        // libpq takes a host that begins with a slash as the folder of a Unix socket. The user is
        // mother, so the service connects without a password.
        services.write(
            QStringLiteral("[family]\nhost=%1\ndbname=%2\nuser=mother\n").arg(m_server.socketDir(), Database).toUtf8());
        services.close();
        // libpq reads this variable in place of the user's own service file, so a [family] or
        // [nobody] section on the developer's machine can't change the results.
        qputenv("PGSERVICEFILE", QFile::encodeName(services.fileName()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("Ledgora")));
        // Proves that the config folder was really redirected before any test writes settings;
        // otherwise the tests would work on the user's own file.
        QCOMPARE(ProgramSettings::filePath(), settingsPath());
    }
    void cleanupTestCase()
    {
        QVERIFY2(!logged().join(u'\n').contains(Secret), "the password reached the log");
        qInstallMessageHandler(previousHandler);
    }

    // What 测试连接 tells, for a working connection and the usual faults.
    void testButton_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("socket");
        // A part of the message, not the whole of it; %1 stands for the host that testButton works
        // out.
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("asksPassword");
        QTest::newRow("works") << "" << Database << "mother" << true
                               << QStringLiteral(
                                      "连接成功：数据库 familyledger（服务器 %1），收入进帐 2 条，消费记账 1 条。")
                               << false;
        // Database and user stay empty because the section in the service file supplies them.
        QTest::newRow("service name") << "family"
                                      << ""
                                      << "" << true
                                      << QStringLiteral("连接成功：服务 family，收入进帐 2 条，消费记账 1 条。")
                                      << false;
        QTest::newRow("no such service") << "nobody"
                                         << ""
                                         << "" << true << QStringLiteral("连接失败：") << false;
        QTest::newRow("no such database") << ""
                                          << "nothing"
                                          << "mother" << true << QStringLiteral("连接失败：连不上") << false;
        // The database exists, but the socket folder doesn't, so the attempt fails before any
        // login.
        QTest::newRow("no server there") << "" << Database << "mother" << false << QStringLiteral("连接失败：连不上")
                                         << false;
        QTest::newRow("wants a password")
            << "" << Database << "grandma" << true << QStringLiteral("要求输入密码") << true;
        // The host is filled in even here, as testButton leaves it out only for a service. A host
        // alone is therefore not enough for the dialog.
        QTest::newRow("nothing filled") << ""
                                        << ""
                                        << "" << true << QStringLiteral("请填写服务名，或者数据库名。") << false;
    }
    void testButton()
    {
        QFETCH(QString, service);
        QFETCH(QString, database);
        QFETCH(QString, user);
        QFETCH(bool, socket);
        QFETCH(QString, said);
        QFETCH(bool, asksPassword);
        ConnectDialog d(nullptr);
        // Needed for the check of the password field below: isVisible is false for any child of a
        // window that isn't shown.
        d.show();
        const QString host = socket ? m_server.socketDir() : m_server.socketDir() + QStringLiteral("/nowhere");
        // With a service the host field stays empty, so that the host has to come from the service
        // file.
        fill(d, service.isEmpty() ? host : QString(), database, user);
        d.findChild<QLineEdit *>(QStringLiteral("service"))->setText(service);
        const QString result = testNow(d);
        // arg is called only when there is a %1 to replace, since QString::arg warns about a
        // missing place marker.
        QVERIFY2(result.contains(said.contains(QLatin1String("%1")) ? said.arg(host) : said), qPrintable(result));
        QCOMPARE(d.findChild<QLineEdit *>(QStringLiteral("password"))->isVisible(), asksPassword);
        // The result can repeat typed names and server messages; as plain text, any markup in them
        // is shown and not rendered.
        QCOMPARE(d.findChild<QLabel *>(QStringLiteral("result"))->textFormat(), Qt::PlainText);
    }

    // The password asked for: typed, tested, and 确定 remembers the
    // connection without it; the field is empty once the dialog is closed.
    void passwordIsNeverKept()
    {
        // A file left by an earlier test would fill the new dialog with its values.
        QFile::remove(settingsPath());
        QSettings settings(settingsPath(), QSettings::IniFormat);
        ConnectDialog d(&settings);
        d.show();
        fill(d, m_server.socketDir(), Database, QStringLiteral("grandma"));
        d.findChild<QComboBox *>(QStringLiteral("sslmode"))->setCurrentIndex(1); // disable
        QVERIFY(testNow(d).contains(QStringLiteral("要求输入密码")));
        auto *password = d.findChild<QLineEdit *>(QStringLiteral("password"));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(d.focusWidget(), password);
        // A wrong password must give another message than a missing one.
        QTest::keyClicks(password, QStringLiteral("wrong"));
        QVERIFY2(testNow(d).contains(QStringLiteral("拒绝了登录")), qPrintable(d.resultText()));
        // Replaces the whole field, where keyClicks would add to the "wrong" already typed.
        password->setText(Secret);
        QVERIFY2(testNow(d).contains(QStringLiteral("连接成功")), qPrintable(d.resultText()));
        // LEDGORA_SCREENSHOTS names a folder for a picture of the dialog as a person sees it.
        if (const QString shots = qEnvironmentVariable("LEDGORA_SCREENSHOTS"); !shots.isEmpty())
            d.grab().save(shots + QStringLiteral("/connectdialog.png"));
        QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("okButton")), Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // QSettings writes lazily; without this the file read below could be missing or out of
        // date.
        settings.sync();

        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString stored = QString::fromUtf8(file.readAll());
        // Looks for the beginning of the password only, because the INI format escapes backslashes
        // and may escape 秘, so a search for the whole text could miss it.
        QVERIFY2(!stored.contains(QStringLiteral("kitchen")) && !stored.contains(QStringLiteral("password")),
                 qPrintable(stored));
        const QString remembered = PgLedgerSettings::load(settings);
        QCOMPARE(remembered, QStringLiteral("user='grandma' dbname='familyledger' host='%1' sslmode='disable'")
                                 .arg(m_server.socketDir()));
        // Read back into a new dialog: the same fields, no password.
        ConnectDialog again(&settings);
        QCOMPARE(again.connectionInfo(), d.connectionInfo());
        QVERIFY(again.password().isEmpty());
        d.reject();
        QVERIFY(password->text().isEmpty());
    }

    // Every control has a name for a screen reader, and the dialog fits a
    // 640x480 screen.
    void accessibleAndSmall()
    {
        ConnectDialog d(nullptr);
        d.show();
        // findChildren also returns hidden widgets, so the password field is checked although
        // nothing has asked for it yet.
        for (QWidget *w : d.findChildren<QWidget *>()) {
            if (!qobject_cast<QLineEdit *>(w) && !qobject_cast<QComboBox *>(w) && !qobject_cast<QSpinBox *>(w)
                && !qobject_cast<QPushButton *>(w))
                continue;
            if (w->parentWidget() && qobject_cast<QSpinBox *>(w->parentWidget()))
                continue; // the spin box's own line edit
            QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
            QVERIFY2(i && !i->text(QAccessible::Name).isEmpty(), qPrintable(w->objectName()));
        }
        QVERIFY(d.sizeHint().width() <= 640 && d.sizeHint().height() <= 480);
        QVERIFY(d.width() <= 640 && d.height() <= 480);
    }

    // 文件 > 复制到共享账本… and 复制为本地账本… on the window's ledger,
    // with the password asked for once; the result shown in a box.
    void copiesFromTheMenu()
    {
        // Removes the seeded rows, so that the totals in the result box come from this copy alone.
        QVERIFY(m_server.psql(Database, QStringLiteral("TRUNCATE gain, expen RESTART IDENTITY")).isEmpty());
        LedgerFixture f;
        f.addIncome(QStringLiteral("8500"), QStringLiteral("2024-07-15"), QStringLiteral("工资"), {});
        f.addExpense(QStringLiteral("0.01"), QStringLiteral("2024-07-02"), QStringLiteral("菜"), {});
        MainWindowOptions o;
        o.databaseName = f.path();
        MainWindow window(o);
        QMenu *file = window.menuBar()->findChild<QMenu *>(QStringLiteral("FileMenu"));
        QVERIFY(file);
        QStringList items;
        for (QAction *a : file->actions())
            items << a->text();
        for (const char *item : {"连接共享账本…", "复制到共享账本…", "复制为本地账本…"})
            QVERIFY2(items.contains(QString::fromUtf8(item)), qPrintable(items.join(u',')));
        if (const QString shots = qEnvironmentVariable("LEDGORA_SCREENSHOTS"); !shots.isEmpty()) {
            window.show();
            file->popup(window.mapToGlobal(QPoint(0, 0)));
            QTest::qWait(100);
            file->grab().save(shots + QStringLiteral("/filemenu.png"));
            file->hide();
        }

        // The password box, answered as a person would: the secret typed
        // and 确定, or (when there is none to give) 取消.
        QStringList prompts;
        // Decides how the box is answered: a value is typed and accepted, an empty optional
        // cancels. The lambda holds it by reference, so the reset further down changes the answer
        // for the last copy.
        std::optional<QString> password = QString(Secret);
        DialogAnswers passwordBox([&](QDialog &dialog) {
            auto *box = qobject_cast<QInputDialog *>(&dialog);
            // Other dialogs are declined here, so the result boxes are not taken for password
            // prompts.
            if (!box)
                return false;
            prompts << box->labelText();
            if (password) {
                box->setTextValue(*password);
                box->accept();
            } else {
                box->reject();
            }
            return true;
        });
        const QString info = m_server.connectionInfo(QStringLiteral("grandma"), Database);
        {
            // A new watch for each copy, so the texts counted belong to that copy only.
            BoxWatch boxes;
            QVERIFY(SharedLedgerActions::copyToServer(window.parts(), info));
            QCOMPARE(boxes.texts.size(), 1);
            QVERIFY2(
                boxes.texts[0].contains(QStringLiteral("收入进帐 1 条，金额合计 8500；消费记账 1 条，金额合计 0.01")),
                qPrintable(boxes.texts[0]));
        }
        // Checked before the next copy, which may add prompts of its own.
        QCOMPARE(prompts.size(), 1);
        QVERIFY(prompts[0].contains(QStringLiteral("不会保存")));
        const QString back = f.dir() + QStringLiteral("/副本.mdb");
        {
            BoxWatch boxes;
            QVERIFY(SharedLedgerActions::copyFromServer(window.parts(), back, info));
            QCOMPARE(boxes.texts.size(), 1);
        }
        // The entries went from the local file to the server and back; equal rows show that
        // neither direction lost or altered any.
        QCOMPARE(ledgerRows(back), ledgerRows(f.path()));
        // A password box cancelled: nothing copied, nothing told.
        password.reset();
        {
            BoxWatch boxes;
            QVERIFY(!SharedLedgerActions::copyFromServer(window.parts(), f.dir() + QStringLiteral("/不要.mdb"), info));
            QVERIFY(boxes.texts.isEmpty());
        }
        QVERIFY(!QFile::exists(f.dir() + QStringLiteral("/不要.mdb")));
    }

    // 取消 in the progress box: the copy stops, the shared ledger stays
    // empty, and nothing is reported as a fault.
    void cancelFromTheProgressBox()
    {
        QVERIFY(m_server.psql(Database, QStringLiteral("TRUNCATE gain, expen RESTART IDENTITY")).isEmpty());
        LedgerFixture f;
        // Amounts run from 1.5 to 200000.5. The many rows keep the copy busy long enough for the
        // timer to find the progress box and press its button.
        f.exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
            "INSERT INTO expen(消费金额, 消费日期, 消费者) SELECT i || '.5', '2024-03-01', '菜' FROM n"));
        MainWindowOptions o;
        o.databaseName = f.path();
        MainWindow window(o);
        window.show();
        bool pressed = false;
        QTimer press;
        // copyToServer doesn't return until the copy has ended, so the click must come from a
        // timer that fires while the copy lets events through.
        QObject::connect(&press, &QTimer::timeout, [&] {
            auto *box = window.findChild<QProgressDialog *>(QStringLiteral("CopyProgress"));
            if (!box || !box->isVisible() || pressed)
                return;
            if (const QString shots = qEnvironmentVariable("LEDGORA_SCREENSHOTS"); !shots.isEmpty())
                box->grab().save(shots + QStringLiteral("/copyprogress.png"));
            // Set before the click, since handling the click may run events and let the timer fire
            // again.
            pressed = true;
            QTest::mouseClick(box->findChild<QPushButton *>(), Qt::LeftButton);
        });
        press.start(5);
        ErrorCatcher errors;
        BoxWatch boxes;
        // mother needs no password, so no prompt gets in the way of the progress box.
        QVERIFY(!SharedLedgerActions::copyToServer(window.parts(),
                                                   m_server.connectionInfo(QStringLiteral("mother"), Database)));
        // Without this, a copy that failed before showing its box would pass for a cancelled one.
        QVERIFY(pressed);
        QVERIFY(boxes.texts.isEmpty());
        QVERIFY2(errors.messages.isEmpty(), qPrintable(errors.messages.join(u'\n')));
        // psql reports only failures, so the count is turned into one: with no rows this is 1/1
        // and succeeds, with 3 rows the comparison is false, giving 1/0 and a division error.
        QCOMPARE(m_server.psql(Database, QStringLiteral("SELECT 1/(count(*) = 0)::int FROM expen")), QString());
    }
};

QTEST_MAIN(TestConnectDialog)
#include "tst_connectdialog.moc"
