/*
 * Collects the settings for a ledger on a PostgreSQL server, tries them out and stores them. The
 * widgets hold the state: connectionInfo() turns them into a libpq connection string and
 * setConnectionInfo() does the reverse. test() adds the password to a copy of that string and
 * connects on a worker thread, and the outcome returns through a future watcher to showResult(),
 * which reveals the password field when the login was refused. accept() stores the string without
 * the password, and the caller fetches that separately through password() while the dialog exists.
 */
#include "connectdialog.h"

#include "store/postgres/pgconnection.h"
#include "store/postgres/pgledgersettings.h"
#include "store/values/ledgererror.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <libpq-fe.h>

namespace {

// libpq's sslmode values, the first for "as libpq decides" (its default,
// or the service file's).
const char *const SslModes[] = {"", "disable", "allow", "prefer", "require", "verify-ca", "verify-full"};
// Runs parallel to SslModes: the constructor pairs entry i of both, so an entry added to one needs
// its partner at the same place in the other.
const char *const SslTitles[] = {"（默认）",
                                 "disable：不加密",
                                 "allow：服务器要求时加密",
                                 "prefer：能加密就加密",
                                 "require：必须加密",
                                 "verify-ca：加密并核对证书",
                                 "verify-full：加密并核对证书和主机名"};

// Wraps a value in single quotes as libpq's connection strings expect, so that spaces and quotes
// stay inside it.
QString quotedValue(const QString &value)
{
    QString text = value;
    // Backslashes go first; the other way round, the ones added before quotes would be doubled as
    // well. The value a'b\c becomes 'a\'b\\c'.
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + text + u'\'';
}

// What the worker hands back to the window. It is plain data because widgets may only be touched
// on the GUI thread.
struct Outcome {
    bool ok = false;
    bool needsPassword = false;
    QString text;
};

// Runs on a worker thread: a connection of its own, opened, counted, closed.
Outcome tryConnection(QString info)
{
    Outcome o;
    try {
        PgConnection pg;
        pg.setConnectionInfo(info);
        pg.open();
        // The two subqueries give a single row with both counts. They also show that the ledger's
        // tables can be read, not just that the server answers.
        const PgResult r = pg.exec("SELECT (SELECT count(*) FROM gain), (SELECT count(*) FROM expen)");
        o.ok = true;
        o.text = QStringLiteral("连接成功：%1，收入进帐 %2 条，消费记账 %3 条。")
                     .arg(pg.ledgerName())
                     .arg(r.value(0, 0).toLongLong())
                     .arg(r.value(0, 1).toLongLong());
    } catch (const LedgerError &e) {
        // A login failure is told apart from the rest so that showResult() can ask for a password.
        o.needsPassword = e.kind() == LedgerError::Kind::Login;
        o.text = QStringLiteral("连接失败：%1").arg(e.message());
    }
    ConnectDialog::wipe(info);
    return o;
}

} // namespace

ConnectDialog::ConnectDialog(QSettings *settings, QWidget *parent) : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("ConnectDialog"));
    setWindowTitle(QStringLiteral("连接共享账本"));
    setAccessibleName(QStringLiteral("连接共享账本"));

    auto *intro = new QLabel(QStringLiteral("共享账本放在 PostgreSQL 服务器上，几台电脑可以同时记账。"
                                            "填写服务名（pg_service.conf 里的），或者填写服务器、端口、数据库和用户。"),
                             this);
    intro->setWordWrap(true);
    intro->setTextFormat(Qt::PlainText);

    auto line = [this](const char *name, const QString &accessible, const QString &placeholder) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setAccessibleName(accessible);
        edit->setPlaceholderText(placeholder);
        return edit;
    };
    m_service = line("service", QStringLiteral("服务名"), QStringLiteral("不用服务名时留空"));
    m_host = line("host", QStringLiteral("服务器"), QStringLiteral("主机名、IP 地址或套接字文件夹"));
    m_port = new QSpinBox(this);
    m_port->setObjectName(QStringLiteral("port"));
    m_port->setAccessibleName(QStringLiteral("端口"));
    // 0 stands for no port given: the field shows the special text and connectionInfo() leaves the
    // port out, so that libpq or the service file decides.
    m_port->setRange(0, 65535);
    m_port->setSpecialValueText(QStringLiteral("默认（5432）"));
    m_database = line("dbname", QStringLiteral("数据库"), QStringLiteral("例如 ledgora"));
    m_user = line("user", QStringLiteral("用户"), QStringLiteral("留空时用本机的用户名"));
    m_sslmode = new QComboBox(this);
    m_sslmode->setObjectName(QStringLiteral("sslmode"));
    m_sslmode->setAccessibleName(QStringLiteral("加密方式（sslmode）"));
    for (int i = 0; i < int(std::size(SslModes)); ++i)
        m_sslmode->addItem(QString::fromUtf8(SslTitles[i]), QString::fromLatin1(SslModes[i]));
    m_password = line("password", QStringLiteral("密码"), QStringLiteral("只用于这次连接，不会保存"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("服务名(&S)："), m_service);
    form->addRow(QStringLiteral("服务器(&H)："), m_host);
    form->addRow(QStringLiteral("端口(&P)："), m_port);
    form->addRow(QStringLiteral("数据库(&D)："), m_database);
    form->addRow(QStringLiteral("用户(&U)："), m_user);
    form->addRow(QStringLiteral("加密(&E)："), m_sslmode);
    form->addRow(QStringLiteral("密码(&W)："), m_password);
    // The form layout made this label itself, so it has to be looked up in order to be hidden and
    // shown together with the field.
    m_passwordLabel = qobject_cast<QLabel *>(form->labelForField(m_password));
    // Asked for only when the server wants one (~/.pgpass and the service
    // file are the usual places).
    m_passwordLabel->setVisible(false);
    m_password->setVisible(false);

    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("result"));
    m_result->setAccessibleName(QStringLiteral("测试结果"));
    // The text can contain messages from the server; as plain text, nothing in them is taken for
    // markup.
    m_result->setTextFormat(Qt::PlainText);
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *buttons = new QDialogButtonBox(this);
    m_testButton = buttons->addButton(QStringLiteral("测试连接(&T)"), QDialogButtonBox::ActionRole);
    m_testButton->setObjectName(QStringLiteral("testButton"));
    m_testButton->setAccessibleName(QStringLiteral("测试连接"));
    m_okButton = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setAccessibleName(QStringLiteral("确定"));
    QPushButton *cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAccessibleName(QStringLiteral("取消"));
    m_okButton->setDefault(true);
    connect(m_testButton, &QPushButton::clicked, this, &ConnectDialog::test);
    connect(buttons, &QDialogButtonBox::accepted, this, &ConnectDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ConnectDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(m_result, 1);
    layout->addWidget(buttons);
    resize(520, 400);

    // Without settings the dialog starts blank, and accept() stores nothing.
    if (m_settings)
        setConnectionInfo(PgLedgerSettings::load(*m_settings));
}

// After an accepted dialog the password is still in the field, since done() leaves it there for
// the caller, so it is dropped here at the latest.
ConnectDialog::~ConnectDialog()
{
    QString typed = m_password->text();
    m_password->clear();
    wipe(typed);
}

// Empty means that neither a service nor a database was given, which test() and accept() refuse; a
// host alone is not enough. Port 5433 and the database "my ledger" give port='5433' dbname='my
// ledger'. The password is left out, so the result can be stored.
QString ConnectDialog::connectionInfo() const
{
    if (m_service->text().trimmed().isEmpty() && m_database->text().trimmed().isEmpty())
        return {};
    QStringList parts;
    auto add = [&](const char *key, const QString &value) {
        // Blank fields are omitted instead of being sent as empty values, so that the service file
        // or libpq's defaults can supply them.
        if (!value.trimmed().isEmpty())
            parts << QString::fromLatin1(key) + u'=' + quotedValue(value.trimmed());
    };
    add("service", m_service->text());
    add("host", m_host->text());
    if (m_port->value() > 0)
        add("port", QString::number(m_port->value()));
    add("dbname", m_database->text());
    add("user", m_user->text());
    add("sslmode", m_sslmode->currentData().toString());
    return parts.join(u' ');
}

// Lets libpq parse the string, so its quoting rules need not be repeated here. A string it cannot
// parse leaves the form unchanged.
void ConnectDialog::setConnectionInfo(const QString &connectionInfo)
{
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(connectionInfo.toUtf8().constData(), &error);
    // libpq allocates the message, so it has to be freed with PQfreemem(), which accepts null. The
    // text itself is not used.
    PQfreemem(error);
    if (!options)
        return;
    // The array holds the options libpq knows, not just those in the string, and ends with a null
    // keyword. Unset ones have a null value, so their fields are cleared: an absent port gives 0,
    // the default.
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        const QByteArray key(o->keyword);
        const QString value = o->val ? QString::fromUtf8(o->val) : QString();
        if (key == "service")
            m_service->setText(value);
        else if (key == "host")
            m_host->setText(value);
        else if (key == "port")
            m_port->setValue(value.toInt());
        else if (key == "dbname")
            m_database->setText(value);
        else if (key == "user")
            m_user->setText(value);
        else if (key == "sslmode")
            m_sslmode->setCurrentIndex(std::max(0, m_sslmode->findData(value)));
    }
    PQconninfoFree(options);
}

QString ConnectDialog::password() const { return m_password->text(); }

// An empty password is left out, so that libpq can still look in its own places, such as the
// password file. Unlike the other fields it is not trimmed, because spaces may belong to it.
QString ConnectDialog::withPassword(const QString &connectionInfo, const QString &password)
{
    if (password.isEmpty())
        return connectionInfo;
    return connectionInfo + QStringLiteral(" password=") + quotedValue(password);
}

void ConnectDialog::wipe(QString &text)
{
    // Overwrites the characters before the memory goes back (where this
    // text is the only owner of them; a shared copy is let go by its owner).
    text.fill(QChar(u' '));
    text.clear();
}

QString ConnectDialog::resultText() const { return m_result->text(); }

// Starts the attempt and returns at once; the result arrives later through showResult() and
// tested(). Incomplete input is reported the same way, without connecting.
void ConnectDialog::test()
{
    const QString info = connectionInfo();
    if (info.isEmpty()) {
        showResult(false, false, QStringLiteral("请填写服务名，或者数据库名。"));
        return;
    }
    m_testing = true;
    // Stays disabled until the result is in, so a second attempt cannot overlap the first.
    m_testButton->setEnabled(false);
    m_result->setText(QStringLiteral("正在连接…"));
    // As a child of the dialog the watcher goes with it, so a result that arrives after the dialog
    // is gone reaches no one. The worker has its own copy of the string and does not use the
    // dialog.
    auto *watcher = new QFutureWatcher<Outcome>(this);
    // Connected before setFuture(), so that an attempt which ends quickly cannot finish unnoticed.
    connect(watcher, &QFutureWatcher<Outcome>::finished, this, [this, watcher] {
        watcher->deleteLater();
        const Outcome o = watcher->result();
        m_testing = false;
        m_testButton->setEnabled(true);
        showResult(o.ok, o.needsPassword, o.text);
    });
    watcher->setFuture(QtConcurrent::run(tryConnection, withPassword(info, m_password->text())));
}

void ConnectDialog::showResult(bool ok, bool needsPassword, const QString &text)
{
    QString shown = text;
    if (needsPassword) {
        // isHidden() tells whether the field itself was hidden, whereas isVisible() would also be
        // false while the dialog is not on screen. The hint is added on the first request only;
        // after a wrong password the error stands alone.
        const bool asked = !m_password->isHidden();
        m_passwordLabel->setVisible(true);
        m_password->setVisible(true);
        m_password->setFocus();
        if (!asked)
            shown += QStringLiteral("\n请在“密码”里输入密码，再按“测试连接”。");
    }
    m_result->setText(shown);
    emit tested(ok);
}

// Needs a service or a database but no successful test, so settings can be stored while the server
// is out of reach.
void ConnectDialog::accept()
{
    const QString info = connectionInfo();
    if (info.isEmpty()) {
        showResult(false, false, QStringLiteral("请填写服务名，或者数据库名。"));
        return;
    }
    if (m_settings) {
        PgLedgerSettings::save(*m_settings, info);
        // Writes the settings out now instead of leaving it to QSettings' own later write.
        m_settings->sync();
    }
    QDialog::accept();
}

// QDialog's accept() and reject() both end here, so cancelling by button or Escape takes the same
// path. The field is cleared before QDialog::done() emits finished(), so handlers of that signal
// no longer find the password.
void ConnectDialog::done(int result)
{
    // The password of a cancelled dialog goes at once; an accepted one
    // stays for the caller's next connection (password()) until the dialog goes.
    if (result != QDialog::Accepted) {
        QString typed = m_password->text();
        m_password->clear();
        wipe(typed);
    }
    QDialog::done(result);
}
