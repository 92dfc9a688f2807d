#pragma once

#include <QWidget>

#include <memory>

struct LedgerParts;
class PhoneLedger;
class PhoneServer;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;
class QTreeWidget;

// 手机记账: the window that serves the phone page while it is open. It
// starts the server on the address and port shown (the home network's
// address picked from this computer's, not every interface; both
// remembered in the program's settings), shows the QR code of the address
// with the one-time pairing code, and lists the paired phones with 移除.
// Closing it stops the server; it closes with the main window.
class PhoneWindow : public QWidget {
    Q_OBJECT
public:
    // Serves the parts' ledger; the window's lists follow the phones' entries.
    explicit PhoneWindow(const LedgerParts &parts, QWidget *parent = nullptr);
    ~PhoneWindow() override;

    PhoneServer *server() const { return m_server.get(); }

    // The addresses offered: the IPv4 addresses of the interfaces that are
    // up (not the loopback), then 127.0.0.1 for this computer only.
    static QStringList offeredAddresses();

private:
    void restart();
    void showCode();
    void showPhones();
    void removeSelected();

    std::unique_ptr<PhoneLedger> m_ledger;
    std::unique_ptr<PhoneServer> m_server;
    QComboBox *m_address;
    QSpinBox *m_port;
    QLabel *m_status;
    QLabel *m_qr;
    QLabel *m_url;
    QLabel *m_code;
    QPushButton *m_newCode;
    QTreeWidget *m_phones;
    QPushButton *m_remove;
    QTimer *m_clock;
};
