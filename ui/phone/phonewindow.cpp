/*
 * Runs the server through which phones enter records, and shows its address, pairing code and
 * paired phones. Changes of address or port lead to restart(); showCode() and showPhones() redraw
 * from the server's state, on its signals and, for the code, on a one-second timer. The window
 * owns both the ledger part and the server, which is handed a plain pointer to the former, so the
 * server has to be destroyed first.
 */
#include "phonewindow.h"

#include "qrimage.h"
#include "store/phone/phoneledger.h"
#include "store/phone/phoneserver.h"
#include "store/settings/programsettings.h"
#include "ui/common/confirmation.h"
#include "ui/common/ledgerparts.h"

#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QNetworkInterface>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Where the window remembers its address and port.
const QString AddressKey = QStringLiteral("phone/address");
const QString PortKey = QStringLiteral("phone/port");
const QString Loopback = QStringLiteral("127.0.0.1");

// True for the three private IPv4 ranges. The 12-bit mask lets the second byte run from 16 to 31:
// 172.20.x.x is private, 172.32.x.x is not.
bool isPrivate(const QHostAddress &a)
{
    return a.isInSubnet(QHostAddress(QStringLiteral("192.168.0.0")), 16)
           || a.isInSubnet(QHostAddress(QStringLiteral("10.0.0.0")), 8)
           || a.isInSubnet(QHostAddress(QStringLiteral("172.16.0.0")), 12);
}

// Stored times are UTC: 23:30 shows as 07:30 of the next day at UTC+8. An invalid time gives an
// empty cell.
QString shownTime(const QDateTime &utc)
{
    return utc.isValid() ? utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
}

} // namespace

// Never returns an empty list, because loopback is appended whatever the interfaces yield; the
// constructor's fallback to index 0 relies on that. Loopback interfaces are skipped in the loop so
// that the address is not listed twice.
QStringList PhoneWindow::offeredAddresses()
{
    QStringList privateOnes, others;
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
        if (!(i.flags() & QNetworkInterface::IsUp) || !(i.flags() & QNetworkInterface::IsRunning)
            || (i.flags() & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &e : i.addressEntries()) {
            const QHostAddress a = e.ip();
            if (a.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            (isPrivate(a) ? privateOnes : others) << a.toString();
        }
    }
    // A home network's address first: that is the one a phone reaches.
    return privateOnes + others + QStringList{Loopback};
}

// Members are initialised in declaration order and m_server takes m_ledger.get(), so the class
// must declare m_ledger before m_server.
PhoneWindow::PhoneWindow(const LedgerParts &parts, QWidget *parent)
    : QWidget(parent, Qt::Window),
      m_ledger(std::make_unique<PhoneLedger>(parts.connection, parts.incomeList, parts.expenseList)),
      m_server(std::make_unique<PhoneServer>(m_ledger.get(), [] { return ProgramSettings::open(); })),
      m_address(new QComboBox), m_port(new QSpinBox), m_status(new QLabel), m_qr(new QLabel), m_url(new QLabel),
      m_code(new QLabel), m_newCode(new QPushButton(tr("换一个配对码"))), m_phones(new QTreeWidget),
      m_remove(new QPushButton(tr("移除"))), m_clock(new QTimer(this))
{
    setObjectName(QStringLiteral("PhoneWindow"));
    m_ledger->useParts(parts.schema, parts.accounts);
    // Closing destroys the window, and the server with it, instead of hiding it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("手机记账"));

    m_address->setObjectName(QStringLiteral("PhoneAddress"));
    m_port->setObjectName(QStringLiteral("PhonePort"));
    m_status->setObjectName(QStringLiteral("PhoneStatus"));
    m_qr->setObjectName(QStringLiteral("PhoneQrCode"));
    m_url->setObjectName(QStringLiteral("PhoneUrl"));
    m_code->setObjectName(QStringLiteral("PhoneCode"));
    m_newCode->setObjectName(QStringLiteral("PhoneNewCode"));
    m_phones->setObjectName(QStringLiteral("PhoneList"));
    m_remove->setObjectName(QStringLiteral("PhoneRemove"));

    const std::unique_ptr<QSettings> settings = ProgramSettings::open();
    m_address->addItems(offeredAddresses());
    // The remembered address may no longer be offered, for instance on another network; findText
    // then gives -1 and the first entry is taken, a private address if there is one.
    const int remembered = m_address->findText(settings->value(AddressKey).toString());
    m_address->setCurrentIndex(remembered >= 0 ? remembered : 0);
    m_address->setToolTip(tr("手机通过这个地址找到电脑：请选家里网络的地址。127.0.0.1 只有这台电脑自己能用。"));
    // The range has to come before the value: a new QSpinBox ends at 99 and would cut any port
    // down to that.
    m_port->setRange(1024, 65535);
    m_port->setValue(settings->value(PortKey, PhoneServer::DefaultPort).toInt());

    m_qr->setFixedSize(264, 264);
    m_qr->setAlignment(Qt::AlignCenter);
    m_url->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_url->setTextFormat(Qt::PlainText);
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_code->setTextFormat(Qt::PlainText);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    QFont big = m_code->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    m_code->setFont(big);

    auto *intro = new QLabel(tr("用手机的相机或浏览器扫描左边的二维码，在打开的页面里给手机起个名字，就配对好了。"
                                "也可以在手机浏览器中输入下面的地址和配对码。"));
    intro->setWordWrap(true);
    auto *codeBox = new QVBoxLayout;
    codeBox->addWidget(intro);
    codeBox->addWidget(m_url);
    codeBox->addWidget(m_code);
    codeBox->addWidget(m_newCode, 0, Qt::AlignLeft);
    codeBox->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(m_qr);
    top->addLayout(codeBox, 1);

    auto *place = new QHBoxLayout;
    place->addWidget(new QLabel(tr("地址：")));
    place->addWidget(m_address, 1);
    place->addWidget(new QLabel(tr("端口：")));
    place->addWidget(m_port);

    m_phones->setColumnCount(3);
    m_phones->setHeaderLabels({tr("手机"), tr("配对时间"), tr("最近使用")});
    m_phones->setRootIsDecorated(false);
    m_phones->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_phones->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_phones->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    // Only the name column should take the spare width; with this left on, the last column would
    // stretch too.
    m_phones->header()->setStretchLastSection(false);
    m_phones->setMinimumHeight(120);
    auto *phonesTitle = new QLabel(tr("已配对的手机："));
    auto *removeRow = new QHBoxLayout;
    removeRow->addWidget(m_remove);
    removeRow->addStretch();

    auto *note = new QLabel(tr("手机和电脑之间的连接没有加密：请只在家里自己的网络中使用，不要在公共网络中打开。"
                               "不再使用的手机请及时移除。关闭这个窗口后手机就不能再记账了。"));
    note->setWordWrap(true);
    note->setObjectName(QStringLiteral("PhoneNote"));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(place);
    layout->addWidget(m_status);
    layout->addWidget(phonesTitle);
    layout->addWidget(m_phones, 1);
    layout->addLayout(removeRow);
    layout->addWidget(note);
    resize(640, 600);

    // Connected only now because filling the box above also changes its current index, which would
    // start the server before the window is ready.
    connect(m_address, &QComboBox::currentIndexChanged, this, &PhoneWindow::restart);
    // editingFinished also comes when the field merely loses focus. A running server already on
    // this port is left alone; a stopped one is tried again even if the port is unchanged.
    connect(m_port, &QSpinBox::editingFinished, this, [this] {
        if (m_port->value() != m_server->port() || !m_server->isRunning())
            restart();
    });
    connect(m_newCode, &QPushButton::clicked, this, [this] {
        m_server->codes().issue();
        showCode();
    });
    connect(m_remove, &QPushButton::clicked, this, &PhoneWindow::removeSelected);
    connect(m_phones, &QTreeWidget::itemSelectionChanged, this,
            [this] { m_remove->setEnabled(!m_phones->selectedItems().isEmpty()); });
    connect(m_server.get(), &PhoneServer::codeChanged, this, &PhoneWindow::showCode);
    connect(m_server.get(), &PhoneServer::phonesChanged, this, &PhoneWindow::showPhones);
    // The code's time left, once a second.
    connect(m_clock, &QTimer::timeout, this, &PhoneWindow::showCode);
    m_clock->start(1000);

    restart();
    showPhones();
}

PhoneWindow::~PhoneWindow()
{
    // The server goes first: no request may reach the ledger's part after it.
    m_server.reset();
}

// The cast to quint16 loses nothing, since the spin box stops at 65535. showCode() follows success
// and failure alike, as either may change whether the server runs.
void PhoneWindow::restart()
{
    QString error;
    const QHostAddress address(m_address->currentText());
    if (m_server->start(address, quint16(m_port->value()), &error)) {
        m_status->setText(tr("正在提供手机记账页面。关闭这个窗口即停止。"));
        // Saved only after a start that worked, so a refused address or port does not replace the
        // remembered pair.
        const std::unique_ptr<QSettings> settings = ProgramSettings::open();
        settings->setValue(AddressKey, m_address->currentText());
        settings->setValue(PortKey, m_port->value());
    } else {
        m_status->setText(tr("没有开始：%1").arg(error));
    }
    showCode();
}

// Runs every second, so it only reads the server's state and never issues a code itself. An
// expired code is replaced by a message until the user asks for a new one.
void PhoneWindow::showCode()
{
    const bool running = m_server->isRunning();
    const QString code = m_server->codes().current();
    m_newCode->setEnabled(running);
    if (!running) {
        m_qr->setPixmap(QPixmap());
        m_qr->setText(tr("未开始"));
        m_url->clear();
        m_code->clear();
        return;
    }
    const QString url = m_server->pairingUrl().toString();
    if (m_qr->property("url").toString() != url) {
        m_qr->setPixmap(QPixmap::fromImage(QrImage::of(url, 6)).scaled(m_qr->size(), Qt::KeepAspectRatio));
        m_qr->setProperty("url", url);
    }
    m_url->setText(QString::fromLatin1(m_server->origin()) + u'/');
    if (code.isEmpty()) {
        m_code->setText(tr("配对码已过期，请点“换一个配对码”。"));
        return;
    }
    // Seconds left, split into minutes and two-digit seconds: 125 gives 125 / 60 = 2 and 125 % 60
    // = 5, shown as 2:05.
    const qint64 left = QDateTime::currentDateTimeUtc().secsTo(m_server->codes().expires());
    m_code->setText(tr("配对码：%1（%2:%3 后过期）").arg(code).arg(left / 60).arg(left % 60, 2, 10, QLatin1Char('0')));
}

void PhoneWindow::showPhones()
{
    // clear() deletes the rows, so the selection is carried over by the phone's id, kept under
    // UserRole in column 0. If that phone is gone, nothing is selected and the remove button ends
    // up disabled.
    const QString selected =
        m_phones->currentItem() ? m_phones->currentItem()->data(0, Qt::UserRole).toString() : QString();
    m_phones->clear();
    for (const PairedPhone &p : m_server->phones().phones()) {
        auto *item = new QTreeWidgetItem(m_phones, {p.name, shownTime(p.created), shownTime(p.lastSeen)});
        item->setData(0, Qt::UserRole, p.id);
        if (p.id == selected)
            m_phones->setCurrentItem(item);
    }
    m_remove->setEnabled(!m_phones->selectedItems().isEmpty());
}

void PhoneWindow::removeSelected()
{
    QTreeWidgetItem *item = m_phones->currentItem();
    if (!item)
        return;
    if (!Confirmation::confirm(this, tr("移除手机“%1”吗？移除后它不能再记账，要再用须重新配对。").arg(item->text(0))))
        return;
    // The server gets the id, not the shown name. No row is taken out here: the list is rebuilt by
    // showPhones() on phonesChanged.
    m_server->removePhone(item->data(0, Qt::UserRole).toString());
}
