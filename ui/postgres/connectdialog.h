#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class QSpinBox;

// 连接共享账本: where the shared ledger on a PostgreSQL server is. Either a
// service name of pg_service.conf or host, port, database and user, and
// libpq's sslmode. 测试连接 connects in the background and tells in
// Chinese what it found (the numbers of entries) or what went wrong; when
// the server asks for a password, a password field appears. 确定 remembers
// the connection (PgLedgerSettings::save, never the password) in the
// settings given.
//
// The password is for this dialog's connections only: it is passed to
// libpq as the connection's password key, never saved, logged or shown,
// and the field is emptied when the dialog closes. password() gives it to
// the caller for one more connection (a copy right after), who must wipe it
// after use (wipe()).
class ConnectDialog : public QDialog {
    Q_OBJECT
public:
    explicit ConnectDialog(QSettings *settings, QWidget *parent = nullptr);
    ~ConnectDialog() override;

    // The connection text of the fields, without a password; empty when
    // neither a service nor a database is given.
    QString connectionInfo() const;
    // Fills the fields from a connection text (the remembered one).
    void setConnectionInfo(const QString &connectionInfo);

    // The password typed, or empty.
    QString password() const;

    // The connection text with the password key, for one connection.
    static QString withPassword(const QString &connectionInfo, const QString &password);
    // Overwrites a text that held a password before it is let go.
    static void wipe(QString &text);

    QString resultText() const;
    bool isTesting() const { return m_testing; }

    void done(int result) override;

signals:
    // A test has finished; resultText() tells how.
    void tested(bool ok);

private:
    void test();
    void showResult(bool ok, bool needsPassword, const QString &text);
    void accept() override;

    QSettings *m_settings;
    QLineEdit *m_service;
    QLineEdit *m_host;
    QSpinBox *m_port;
    QLineEdit *m_database;
    QLineEdit *m_user;
    QComboBox *m_sslmode;
    QLabel *m_passwordLabel;
    QLineEdit *m_password;
    QLabel *m_result;
    QPushButton *m_testButton;
    QPushButton *m_okButton;
    bool m_testing = false;
};
