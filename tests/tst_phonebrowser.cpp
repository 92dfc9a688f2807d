// The phone page in a real browser: the program's window opens 文件 ›
// 手机记账…, Debian's Chromium (headless, driven through chromedriver's
// WebDriver API on 127.0.0.1) opens the address of the QR code, pairs,
// saves an expense, and the entry is read back from the file and seen in
// the window's list. A save the ledger refuses says so on the page and
// keeps what was typed; another site's form posted to the page is refused.
//
// `tst_phonebrowser --screenshots FOLDER` (scripts/screenshots) saves the
// page at a phone's size (390 x 844: pairing, a refused save, a saved
// entry) and the pairing window there.
#include "store/accounts/accountbook.h"
#include "store/categories/categories.h"
#include "store/dataset/dataset.h"
#include "store/phone/phoneserver.h"
#include "store/schema/ledgerschema.h"
#include "tests/support/errorcatcher.h"
#include "tests/support/execanswers.h"
#include "tests/support/ledgerfixture.h"
#include "tests/support/screenshotmain.h"
#include "ui/accounts/accountactions.h"
#include "ui/accounts/accountswindow.h"
#include "ui/common/ledgerparts.h"
#include "ui/phone/phonewindow.h"
#include "ui/window/mainwindow.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QtHttpServer/QHttpServer>

#include <memory>

namespace {

// A port on 127.0.0.1 that nothing listens on now.
quint16 freePort()
{
    // Port 0 lets the system pick a free port. The probe closes when this returns, so the number
    // is free but not reserved, and the caller should put it to use soon.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A WebDriver session of headless Chromium, through chromedriver.
class Browser {
public:
    // The steps depend on each other: chromedriver must run before it can be asked for its status,
    // and it must be ready before a session is requested. On false, `why` holds the reason and
    // must not be null; the destructor copes with a start that stopped halfway.
    bool start(const QString &profile, QString *why)
    {
        const quint16 port = freePort();
        m_base = QStringLiteral("http://127.0.0.1:%1").arg(port);
        m_driver.setProgram(QStandardPaths::findExecutable(QStringLiteral("chromedriver")));
        m_driver.setArguments({QStringLiteral("--port=%1").arg(port), QStringLiteral("--allowed-ips=127.0.0.1")});
        m_driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_driver.start();
        if (!m_driver.waitForStarted()) {
            *why = QStringLiteral("chromedriver did not start");
            return false;
        }
        // While chromedriver is still coming up the call yields an empty object, which reads as
        // not ready. There are up to 100 tries with 100 ms between them, about ten seconds of
        // pauses. If it is still not ready then, the session request below fails and reports it.
        for (int i = 0;
             i < 100 && !call("GET", QStringLiteral("/status")).value("value").toObject().value("ready").toBool(); ++i)
            QTest::qWait(100);
        // A phone's screen: 390 by 844 points, as the page is laid out there.
        const QJsonObject phone{
            {"deviceMetrics",
             QJsonObject{{"width", 390}, {"height", 844}, {"pixelRatio", 1}, {"touch", true}, {"mobile", true}}}};
        // The profile lies in the folder the caller gives, so cookies and settings of the user's
        // own browser play no part. With the pixel ratio of 1 set above, a point of the page is
        // one pixel of a screenshot.
        const QJsonObject options{{"binary", QStandardPaths::findExecutable(QStringLiteral("chromium"))},
                                  {"mobileEmulation", phone},
                                  {"args", QJsonArray{"--headless=new", "--no-sandbox", "--disable-gpu",
                                                      "--window-size=390,844", "--no-first-run", "--disable-extensions",
                                                      "--user-data-dir=" + profile, "--lang=zh-CN"}}};
        const QJsonObject session =
            call("POST", QStringLiteral("/session"),
                 {{"capabilities", QJsonObject{{"alwaysMatch", QJsonObject{{"goog:chromeOptions", options}}}}}});
        // A refused session has no id. The driver's whole answer then goes into `why`, since it
        // carries the browser's own explanation.
        m_session = session.value("value").toObject().value("sessionId").toString();
        if (m_session.isEmpty()) {
            *why = QString::fromUtf8(QJsonDocument(session).toJson());
            return false;
        }
        return true;
    }
    ~Browser()
    {
        // The session is ended while the driver still answers, which closes Chromium; only then is
        // the driver asked to stop, and killed if it has not gone after five seconds. Without a
        // session there is nothing to delete, but the process is still stopped.
        if (!m_session.isEmpty())
            call("DELETE", s(QString()));
        m_driver.terminate();
        if (!m_driver.waitForFinished(5000))
            m_driver.kill();
    }

    void open(const QString &url) { call("POST", s("/url"), {{"url", url}}); }
    QString element(const QString &css)
    {
        // WebDriver wraps the id of a found element in an object with a single, fixed key. Taking
        // the first value avoids spelling that key out.
        const QJsonObject value =
            call("POST", s("/element"), {{"using", "css selector"}, {"value", css}}).value("value").toObject();
        return value.isEmpty() ? QString() : value.constBegin().value().toString();
    }
    // Replaces the field's text: without the clear, the new text would be added to the old, as in
    // "12元23.5". The text is sent as keystrokes, so the page's input handlers run as they would
    // for a person.
    void type(const QString &css, const QString &text)
    {
        const QString id = element(css);
        call("POST", s("/element/" + id + "/clear"), QJsonObject{});
        call("POST", s("/element/" + id + "/value"), {{"text", text}});
    }
    // The element is looked up again for each click, so an id from before a redraw of the page is
    // not reused. It works for the options of a list too, which picks them.
    void click(const QString &css) { call("POST", s("/element/" + element(css) + "/click"), QJsonObject{}); }
    // `body` is the body of a function, so it needs its own `return`. When the script throws, for
    // example because the element does not exist yet, the value is an error object, which
    // toString() turns into an empty string and toBool() into false. That lets the helpers below
    // be polled while a page is still loading.
    QJsonValue script(const QString &body)
    {
        return call("POST", s("/execute/sync"), {{"script", body}, {"args", QJsonArray()}}).value("value");
    }
    QString text(const QString &css)
    {
        // The selector is put between single quotes in the script, so it must not contain any
        // itself. The same holds for value() and visible(); element() and click() pass the
        // selector as JSON and have no such limit.
        return script(QStringLiteral("return document.querySelector('%1').textContent;").arg(css)).toString();
    }
    QString value(const QString &css)
    {
        // This reads the live property, which follows typing, and not the attribute written in the
        // HTML.
        return script(QStringLiteral("return document.querySelector('%1').value;").arg(css)).toString();
    }
    bool visible(const QString &css)
    {
        // Looks for the `hidden` attribute on the element and everything around it. Hiding by
        // style sheet or by scrolling does not count.
        return script(QStringLiteral("return !document.querySelector('%1').closest('[hidden]');").arg(css)).toBool();
    }
    QByteArray screenshot()
    {
        // The driver sends the PNG as base64 text inside its JSON answer.
        return QByteArray::fromBase64(call("GET", s("/screenshot")).value("value").toString().toLatin1());
    }

private:
    // An empty path names the session itself, which is what the destructor deletes.
    QString s(const QString &path) const { return "/session/" + m_session + path; }
    // Sends one command and waits for its answer. `body` is used for POST only. A failed or
    // timed-out request gives an empty object, so callers see missing values and not an exception.
    QJsonObject call(const QByteArray &method, const QString &path, const QJsonObject &body = {})
    {
        QNetworkRequest request(QUrl(m_base + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setTransferTimeout(60000);
        QNetworkReply *reply = method == "GET" ? m_network.get(request)
                               : method == "DELETE"
                                   ? m_network.deleteResource(request)
                                   : m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
        // The wait runs an event loop because the browser may be loading a page from a server in
        // this same thread, such as `otherSite` below. Blocking here would keep that server from
        // answering, and the command would hang until its timeout.
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return answer;
    }

    QProcess m_driver;
    QNetworkAccessManager m_network;
    QString m_base;
    // Empty until start() has succeeded; the destructor goes by this.
    QString m_session;
};

} // namespace

// One walk serves both the test and the screenshots, so the pictures show states that the checks
// have just confirmed.
class TestPhoneBrowser : public QObject {
    Q_OBJECT

public:
    void saveScreenshots(const QString &folder) { walkThrough(folder); }

private slots:
    void pairAndSave() { walkThrough(QString()); }

private:
    // The whole way, with pictures in `shots` when it is not empty.
    void walkThrough(const QString &shots)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("chromedriver")).isEmpty())
            QSKIP("Chromium is not installed (Debian's chromium and chromium-driver; scripts/install-deps "
                  "installs them): the page is not tried in a browser.");
        // Declared first, so it is destroyed last: the folder holds Chromium's profile and must
        // outlast the browser. The variable is set before the main window exists, so that settings
        // looked up from then on are found here and not in the user's own folder.
        QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
        LedgerFixture fixture;
        // This one entry is counted on below: it is the single row after the refused save, its
        // item is the one already filed, and its 12 is part of the total.
        fixture.addExpense("12", QDate::currentDate().toString(Qt::ISODate), QStringLiteral("早饭"), QVariant());
        ErrorCatcher errors;
        MainWindow window(MainWindowOptions(fixture.path()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The ledger's accounts in use (their first use makes them), a bank
        // card beside the default account, and categories with an item filed.
        {
            // The accounts window opens for real and is closed at once.
            ExecAnswers person(ExecAnswers::of<AccountsWindow>(), ExecAnswers::thenClose([](QDialog &) {}));
            window.accountActions()->accountsAction()->trigger();
        }
        QVERIFY(window.parts().schema->available("accounts"));
        const qint64 bank =
            window.accountActions()->book()->addAccount(QStringLiteral("银行卡"), QStringLiteral("银行卡"));
        Categories categories(*window.connection());
        // A new ledger's tree may have them already.
        const auto category = [&](std::optional<qint64> parent, const QString &name) {
            // A match needs both the parent and the name, so a child of the same name under
            // another parent is not taken. Two empty parents compare equal, which finds top-level
            // categories.
            for (const Category &c : categories.list(Categories::Kind::Expense))
                if (c.parent == parent && c.name == name)
                    return c.id;
            return categories.add(Categories::Kind::Expense, parent, name);
        };
        const qint64 food = category(std::nullopt, QStringLiteral("餐饮"));
        const qint64 takeaway = category(food, QStringLiteral("外卖"));
        // Files the item before the page is opened; the page later has to show this category for
        // it, locked.
        categories.file(Categories::Kind::Expense, {QStringLiteral("早饭")}, food);

        auto *action = window.findChild<QAction *>(QStringLiteral("PhoneAction"));
        QVERIFY(action);
        action->trigger();
        auto *phoneWindow = window.findChild<PhoneWindow *>(QStringLiteral("PhoneWindow"));
        QVERIFY(phoneWindow);
        // This computer only, on a port nothing else has.
        auto *address = phoneWindow->findChild<QComboBox *>(QStringLiteral("PhoneAddress"));
        auto *port = phoneWindow->findChild<QSpinBox *>(QStringLiteral("PhonePort"));
        port->setValue(freePort());
        address->setCurrentIndex(address->findText(QStringLiteral("127.0.0.1")));
        // setValue() does not emit editingFinished, which a person leaving the field would cause,
        // so it is emitted by hand, after both the port and the address are set.
        emit port->editingFinished();
        PhoneServer *server = phoneWindow->server();
        QVERIFY(server->isRunning());
        QCOMPARE(server->address(), QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(server->port(), quint16(port->value()));
        // Kept for two later checks: the page must have filled it in, and it must be replaced once
        // a phone has paired.
        const QString code = server->codes().current();
        QVERIFY(phoneWindow->findChild<QLabel *>(QStringLiteral("PhoneCode"))->text().contains(code));

        Browser browser;
        QString why;
        QVERIFY2(browser.start(home.filePath(QStringLiteral("chromium")), &why), qPrintable(why));
        browser.open(server->pairingUrl().toString());
        QTRY_VERIFY_WITH_TIMEOUT(browser.visible(QStringLiteral("#pairName")), 20000);
        // The test does not type the code; it reached the field by way of the pairing address.
        QCOMPARE(browser.value(QStringLiteral("#pairCode")), code);
        // Does nothing without a folder. A failed QVERIFY in here leaves only the lambda: the test
        // is marked as failed, but the walk goes on.
        const auto shoot = [&](const QString &name) {
            if (shots.isEmpty())
                return;
            QDir().mkpath(shots);
            QFile file(QDir(shots).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(browser.screenshot());
        };
        shoot(QStringLiteral("phone-pairing.png"));
        browser.type(QStringLiteral("#pairName"), QStringLiteral("妈妈的手机"));
        browser.click(QStringLiteral("#pairButton"));
        QTRY_VERIFY_WITH_TIMEOUT(browser.visible(QStringLiteral("#amount")), 20000);
        QCOMPARE(browser.text(QStringLiteral("#who")), QStringLiteral("这部手机：妈妈的手机"));
        // Polled, because the window's list may be filled after the page has already moved on.
        QTRY_COMPARE(phoneWindow->findChild<QTreeWidget *>(QStringLiteral("PhoneList"))->topLevelItemCount(), 1);
        QCOMPARE(phoneWindow->findChild<QTreeWidget *>(QStringLiteral("PhoneList"))->topLevelItem(0)->text(0),
                 QStringLiteral("妈妈的手机"));
        // The code was used up: the window shows a new one.
        QVERIFY(server->codes().current() != code);

        // A save the ledger refuses says so and keeps what was typed.
        browser.type(QStringLiteral("#amount"), QStringLiteral("12元"));
        browser.type(QStringLiteral("#item"), QStringLiteral("午饭"));
        browser.click(QStringLiteral("#saveButton"));
        QTRY_VERIFY_WITH_TIMEOUT(browser.text(QStringLiteral("#entryMessage")).startsWith(QStringLiteral("没有保存")),
                                 20000);
        shoot(QStringLiteral("phone-refused.png"));
        QCOMPARE(browser.value(QStringLiteral("#amount")), QStringLiteral("12元"));
        QCOMPARE(browser.value(QStringLiteral("#item")), QStringLiteral("午饭"));
        // Still only the fixture's entry: "12元" is not a plain number, and nothing of it was
        // written.
        QCOMPARE(fixture.value(QStringLiteral("select count(*) from expen")).toInt(), 1);

        // An item already filed shows its category, which is not changed here.
        browser.type(QStringLiteral("#item"), QStringLiteral("早饭"));
        QVERIFY(browser.script(QStringLiteral("return document.querySelector('#category').disabled;")).toBool());
        // The options' values are category ids, so the id is compared as text.
        QCOMPARE(browser.value(QStringLiteral("#category")), QString::number(food));
        shoot(QStringLiteral("phone-filed-item.png"));
        // A new item is filed under the category picked; the entry goes to
        // the account picked.
        browser.type(QStringLiteral("#item"), QStringLiteral("午饭"));
        QVERIFY(browser.visible(QStringLiteral("#category")));
        QVERIFY(!browser.script(QStringLiteral("return document.querySelector('#category').disabled;")).toBool());
        // Before anything is picked, the page offers the ledger's default account.
        QCOMPARE(browser.value(QStringLiteral("#account")),
                 QString::number(window.accountActions()->book()->defaultAccount().id));
        browser.click(QStringLiteral("#category option[value='%1']").arg(takeaway));
        QCOMPARE(browser.text(QStringLiteral("#category option:checked")), QStringLiteral("餐饮 › 外卖"));
        browser.click(QStringLiteral("#account option[value='%1']").arg(bank));
        QCOMPARE(browser.value(QStringLiteral("#account")), QString::number(bank));
        browser.type(QStringLiteral("#amount"), QStringLiteral("23.5"));
        browser.type(QStringLiteral("#remark"), QStringLiteral("和同事"));
        shoot(QStringLiteral("phone-choices.png"));
        browser.click(QStringLiteral("#saveButton"));
        // The ledger is read only after the page reports the save; reading it right after the
        // click could come too early.
        QTRY_VERIFY_WITH_TIMEOUT(browser.text(QStringLiteral("#entryMessage")).startsWith(QStringLiteral("已保存")),
                                 20000);
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        const QList<QVariantList> rows =
            fixture.rows(QStringLiteral("select 消费金额, 消费日期, 消费者, 备注 from expen order by id"));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.last(),
                 (QVariantList{QStringLiteral("23.5"), today, QStringLiteral("午饭"), QStringLiteral("和同事")}));
        // The category is kept per item and not per entry, so the row is found by kind and item
        // name.
        QCOMPARE(fixture
                     .value(QStringLiteral("select category from item_category where kind = 'expense' and "
                                           "item = '午饭'"))
                     .toLongLong(),
                 takeaway);
        // The account belongs to the entry, found by table name and id. The highest id is the
        // entry just saved, as the row check above has shown.
        QCOMPARE(fixture
                     .value(QStringLiteral("select account from entry_account where entry_table = 'expen' and "
                                           "entry_id = (select max(id) from expen)"))
                     .toLongLong(),
                 bank);
        // The phone keeps its account for the next entry.
        QCOMPARE(browser.value(QStringLiteral("#account")), QString::number(bank));
        // The fixture's 12 and the new 23.5 make 35.5.
        QCOMPARE(browser.text(QStringLiteral("#expenseTotal")), QStringLiteral("35.5"));
        QVERIFY(browser.text(QStringLiteral("#entries")).contains(QStringLiteral("午饭")));
        // The window's expense list has it.
        auto *expenses = window.findChild<Dataset *>(QStringLiteral("ADOQuery2"));
        // The whole list is searched, with the column found by name, so neither the sort order nor
        // the column order matters.
        bool listed = false;
        for (int row = 0; row < expenses->recordCount(); ++row)
            listed |= expenses->text(row, expenses->fieldIndex(QStringLiteral("消费者"))) == QStringLiteral("午饭");
        QVERIFY(listed);

        shoot(QStringLiteral("phone-page.png"));
        if (!shots.isEmpty())
            QVERIFY(phoneWindow->grab().save(QDir(shots).filePath(QStringLiteral("phone-window.png"))));

        // Another site's page, on another port of this computer (the same
        // site to the browser, so it sends the cookie), posts a form to the
        // page's address: it is refused (Sec-Fetch-Site and Origin name the
        // other site), and nothing is written.
        QHttpServer otherSite;
        // A text/plain form sends name=value unescaped. The field's name and value are cut so that
        // the joined text is valid JSON, with the equals sign inside a string:
        // {"kind":"expense","amount":"666","item":"forged","x":"="}. The body therefore reads like
        // a real entry, and the refusal has to rest on where the request comes from.
        const QByteArray forged =
            "<!DOCTYPE html><html><body><form id=f method=POST enctype=text/plain action='" + server->origin()
            + "/api/entry'><input name='{\"kind\":\"expense\",\"amount\":\"666\",\"item\":\"forged\",\"x\":\"' "
              "value='\"}'></form><script>document.getElementById('f').submit()</script></body></html>";
        // The handler keeps its own copy of the page, as it runs later, when the browser asks.
        otherSite.route(QStringLiteral("/"), [forged] { return QHttpServerResponse("text/html", forged); });
        const quint16 otherPort = otherSite.listen(QHostAddress::LocalHost, 0);
        QVERIFY(otherPort != 0);
        browser.open(QStringLiteral("http://127.0.0.1:%1/").arg(otherPort));
        // The page submits its form by itself, and the browser then moves to the form's target.
        // This path shows that the answer to the post is what is on display.
        QTRY_VERIFY_WITH_TIMEOUT(browser.script(QStringLiteral("return location.pathname;")).toString()
                                     == QStringLiteral("/api/entry"),
                                 20000);
        QVERIFY2(browser.script(QStringLiteral("return document.body.innerText;"))
                     .toString()
                     .contains(QStringLiteral("别的网站")),
                 qPrintable(browser.script(QStringLiteral("return document.body.innerText;")).toString()));
        QCOMPARE(fixture.value(QStringLiteral("select count(*) from expen where 消费者 = 'forged'")).toInt(), 0);
        // The count is checked as well, so a row written under some other name would be noticed.
        QCOMPARE(fixture.value(QStringLiteral("select count(*) from expen")).toInt(), 2);

        // Closing the window stops the server.
        const QUrl pageAddress(QString::fromLatin1(server->origin()) + u'/');
        phoneWindow->close();
        // Polled, since the window object may be deleted only when the event loop runs again after
        // close().
        QTRY_VERIFY(!window.findChild<PhoneWindow *>(QStringLiteral("PhoneWindow")));
        QTcpServer again;
        // Listening on the same port succeeds only if the server has let go of it.
        QVERIFY(again.listen(QHostAddress::LocalHost, quint16(pageAddress.port())));
        // Checked last, so it covers the whole walk, the refused save and the refused form
        // included.
        QCOMPARE(errors.messages, QStringList());
    }
};

LEDGORA_TEST_MAIN_WITH_SCREENSHOTS(TestPhoneBrowser)
#include "tst_phonebrowser.moc"
