// 文件 › 手机记账… as the user meets it without a phone: the window serves
// on the address and port shown, says so when the port is taken and serves
// once another is chosen, and the server stops with the window and with the
// program's main window.
#include "store/phone/phoneserver.h"
#include "tests/support/dialoganswers.h"
#include "tests/support/errorcatcher.h"
#include "tests/support/ledgerfixture.h"
#include "ui/common/confirmation.h"
#include "ui/phone/phonewindow.h"
#include "ui/window/mainwindow.h"

#include <QAction>
#include <QComboBox>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <QScopeGuard>

#include <memory>

namespace {

// Listening on port 0 makes the system pick an unused port, which serverPort() then reports. The
// probe is destroyed on return, which closes the listener and leaves the number for the caller to
// bind.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A request as a phone makes it; returns the status.
int ask(QNetworkAccessManager &phone, const QUrl &url, const QJsonObject *body)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // A null body makes this a GET; otherwise the object is posted as JSON.
    QNetworkReply *reply = body ? phone.post(request, QJsonDocument(*body).toJson()) : phone.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The reply makes progress only while events are processed, so the request is awaited in a
    // nested loop rather than by blocking the thread.
    loop.exec();
    reply->deleteLater();
    // Without an HTTP response the attribute is empty and toInt() gives 0, which matches no status
    // the tests expect. The reply is still readable here because deleteLater() waits for an event
    // loop.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Tries to take the port on the loopback address, the one choose() selects. The probe lets go of
// it again on return, so asking does not change the answer.
bool portFree(quint16 port)
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, port);
}

} // namespace

// QTest runs init() before and cleanup() after every test function and every data row, so a test
// starts with a new ledger and a new main window.
class TestPhoneWindow : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so the config directory under it is the same for every
    // test, unlike the ledger.
    QTemporaryDir home;
    std::unique_ptr<LedgerFixture> fixture;
    std::unique_ptr<ErrorCatcher> errors;
    std::unique_ptr<MainWindow> window;

    // The lookup follows trigger() at once, so the action has to create the window before it
    // returns. The result is null when no child of the main window has that name.
    PhoneWindow *openPhoneWindow()
    {
        window->findChild<QAction *>(QStringLiteral("PhoneAction"))->trigger();
        return window->findChild<PhoneWindow *>(QStringLiteral("PhoneWindow"));
    }
    // Serves on 127.0.0.1 and `port`, as the user would choose them.
    static void choose(PhoneWindow *phoneWindow, quint16 port)
    {
        auto *address = phoneWindow->findChild<QComboBox *>(QStringLiteral("PhoneAddress"));
        auto *portBox = phoneWindow->findChild<QSpinBox *>(QStringLiteral("PhonePort"));
        portBox->setValue(port);
        address->setCurrentIndex(address->findText(QStringLiteral("127.0.0.1")));
        // setValue() does not emit editingFinished, which a user causes with Enter or by leaving
        // the field. It is emitted by hand, after both fields hold their new values.
        emit portBox->editingFinished();
    }

private slots:
    void init()
    {
        // Set before the main window exists, so that settings looked up through this variable land
        // in the temporary directory and not in the user's own.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
        fixture = std::make_unique<LedgerFixture>();
        errors = std::make_unique<ErrorCatcher>();
        window = std::make_unique<MainWindow>(MainWindowOptions(fixture->path()));
        window->show();
    }
    void cleanup()
    {
        // The window goes first, while the ledger it was opened on is still there.
        window.reset();
        errors.reset();
        fixture.reset();
    }

    // The addresses offered end with this computer's own; the loopback of
    // no interface is offered twice.
    void addresses()
    {
        const QStringList offered = PhoneWindow::offeredAddresses();
        QCOMPARE(offered.last(), QStringLiteral("127.0.0.1"));
        QCOMPARE(offered.count(QStringLiteral("127.0.0.1")), 1);
        QVERIFY(!offered.contains(QStringLiteral("0.0.0.0")));
    }

    // A port another program holds: the window says so and shows no code;
    // another port serves.
    void portTaken()
    {
        // Lives to the end of the test, so its port stays taken and the later freePort() cannot
        // return the same number.
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::LocalHost, 0));
        PhoneWindow *phoneWindow = openPhoneWindow();
        QVERIFY(phoneWindow);
        choose(phoneWindow, other.serverPort());
        QVERIFY(!phoneWindow->server()->isRunning());
        QVERIFY(phoneWindow->findChild<QLabel *>(QStringLiteral("PhoneStatus"))
                    ->text()
                    .contains(QStringLiteral("已被别的程序占用")));
        QCOMPARE(phoneWindow->findChild<QLabel *>(QStringLiteral("PhoneQrCode"))->text(), QStringLiteral("未开始"));
        QVERIFY(!phoneWindow->findChild<QPushButton *>(QStringLiteral("PhoneNewCode"))->isEnabled());

        const quint16 port = freePort();
        choose(phoneWindow, port);
        QVERIFY(phoneWindow->server()->isRunning());
        QCOMPARE(phoneWindow->server()->port(), port);
        QCOMPARE(phoneWindow->findChild<QLabel *>(QStringLiteral("PhoneUrl"))->text(),
                 QStringLiteral("http://127.0.0.1:%1/").arg(port));
        QVERIFY(phoneWindow->findChild<QLabel *>(QStringLiteral("PhoneCode"))
                    ->text()
                    .contains(phoneWindow->server()->codes().current()));
        // 换一个配对码 replaces the code.
        const QString code = phoneWindow->server()->codes().current();
        // A click on a disabled button does nothing, so this also needs the button, disabled while
        // the port was taken, to be enabled again.
        QTest::mouseClick(phoneWindow->findChild<QPushButton *>(QStringLiteral("PhoneNewCode")), Qt::LeftButton);
        QVERIFY(phoneWindow->server()->codes().current() != code);
        QCOMPARE(errors->messages, QStringList());
    }

    // A paired phone shows in the list by its name; 移除 (once confirmed)
    // refuses its next request.
    void removeAPhone()
    {
        PhoneWindow *phoneWindow = openPhoneWindow();
        choose(phoneWindow, freePort());
        PhoneServer *server = phoneWindow->server();
        // One manager makes all the requests, so a cookie set by the pairing reply goes along with
        // the later ones, as on a real phone.
        QNetworkAccessManager phone;
        const QString origin = QString::fromLatin1(server->origin());
        // The name contains markup, so the checks on the list and on the question show that it is
        // passed on unchanged.
        const QJsonObject pairing{{"code", server->codes().current()}, {"name", "<b>奶奶</b>的手机"}};
        QCOMPARE(ask(phone, QUrl(origin + "/api/pair"), &pairing), 200);
        QCOMPARE(ask(phone, QUrl(origin + "/api/state"), nullptr), 200);
        auto *list = phoneWindow->findChild<QTreeWidget *>(QStringLiteral("PhoneList"));
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("<b>奶奶</b>的手机"));
        auto *remove = phoneWindow->findChild<QPushButton *>(QStringLiteral("PhoneRemove"));
        QVERIFY(!remove->isEnabled());
        list->setCurrentItem(list->topLevelItem(0));
        QVERIFY(remove->isEnabled());
        QStringList questions;
        bool answer = false;
        // The handler reads `answer` by reference: the first click is declined and must change
        // nothing, the second is accepted once the variable is set to true.
        BoxAnswers answers(BoxAnswers::questions(), [&](const QString &q, const QString &) {
            questions << q;
            return answer;
        });
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(ask(phone, QUrl(origin + "/api/state"), nullptr), 200);
        answer = true;
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(questions.size(), 2);
        QVERIFY(questions.last().contains(QStringLiteral("<b>奶奶</b>的手机")));
        QCOMPARE(list->topLevelItemCount(), 0);
        QCOMPARE(ask(phone, QUrl(origin + "/api/state"), nullptr), 401);
    }

    // The server stops with the window, and with the program.
    void stopsWithTheWindows_data()
    {
        QTest::addColumn<bool>("mainWindow");
        QTest::newRow("the phone window closed") << false;
        QTest::newRow("the program's window closed") << true;
    }
    void stopsWithTheWindows()
    {
        QFETCH(bool, mainWindow);
        PhoneWindow *phoneWindow = openPhoneWindow();
        const quint16 port = freePort();
        choose(phoneWindow, port);
        QVERIFY(phoneWindow->server()->isRunning());
        // Shows that the probe sees the server; without this the last check could pass although
        // nothing had ever listened.
        QVERIFY(!portFree(port));
        if (mainWindow) {
            // Destroying the main window destroys its child windows before reset() returns, so no
            // waiting is needed. cleanup() then resets an empty pointer, which does nothing.
            window.reset();
        } else {
            phoneWindow->close();
            // The closed window may be deleted only by a later event, so the check is repeated
            // while events run. phoneWindow must not be used after this.
            QTRY_VERIFY(!window->findChild<PhoneWindow *>(QStringLiteral("PhoneWindow")));
        }
        QVERIFY(portFree(port));
    }
};

QTEST_MAIN(TestPhoneWindow)
#include "tst_phonewindow.moc"
