#include "aboutwindow.h"

#include "makersite.h"
#include "ui/common/programicon.h"
#include "ui/common/programname.h"
#include "ui/common/windowfont.h"

#include <QDesktopServices>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QUrl>

namespace {

// The window is designed 378 × 172 pixels from frame edge to frame edge.
constexpr QSize outsideSize(378, 172);

// The maker's address as people write it, without "https://": the whole
// address does not fit beside the pictures in this small window.
QString shownAddress()
{
    const QUrl url(QString::fromLatin1(MakerSite::address));
    return url.toString(QUrl::RemoveScheme | QUrl::StripTrailingSlash).mid(2);
}

QLabel *picture(QWidget *parent, const char *name, const QString &file, int left)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setPixmap(QPixmap(QStringLiteral(":/pictures/") + file));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(left, 8, 81, 129);
    return label;
}

QLabel *text(QWidget *parent, const char *name, const QString &caption, int top)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->move(168, top);
    return label;
}

} // namespace

AboutWindow::AboutWindow(QWidget *parent) : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("关于Tindrel"));
    setWindowIcon(programIcon());
    // Closing only hides the window, and the program's life follows the main
    // window alone.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(windowFont(12));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    // Without a frame (none is known before the window is shown) the inside
    // is the outside; fitFrame() corrects it once a frame shows up.
    move(271, 286);
    resize(outsideSize);

    productPicture = picture(this, "Image1", QStringLiteral("about1.gif"), 8);
    productPicture->setAccessibleName(QStringLiteral("像素画：抱着账本的女孩"));
    makerPicture = picture(this, "Image2", QStringLiteral("about2.gif"), 88);
    makerPicture->setAccessibleName(QStringLiteral("像素画：拿着硬币和购物袋的男子"));

    productName = text(this, "Label2", QStringLiteral("Varnelo "), 16);
    QFont bold = productName->font();
    bold.setBold(true);
    productName->setFont(bold);
    editionLabel = text(this, "Label1", QStringLiteral("免费版"), 40);
    sponsorLabel = text(this, "RzLabel1", QStringLiteral("欢迎您在得到帮助之余赞助我们"), 68);
    QPalette green = sponsorLabel->palette();
    green.setColor(QPalette::WindowText, QColor(0, 128, 0));
    sponsorLabel->setPalette(green);
    makerLabel = text(this, "RzLabel3", QStringLiteral("开发: Quenmar ") + shownAddress(), 94);
    for (QLabel *label : {productName, editionLabel, sponsorLabel, makerLabel})
        label->adjustSize();
    // Which version this is, beside the edition.
    versionLabel = text(this, "versionLabel", QStringLiteral("版本 ") + programVersion(), 40);
    versionLabel->adjustSize();
    versionLabel->move(editionLabel->geometry().right() + 1 + 12, editionLabel->y());

    // 73 × 21 as designed, wider or taller only where the caption would not
    // fit inside the button's frame in our font.
    visitButton = new QPushButton(QStringLiteral("访问我们"), this);
    visitButton->setObjectName(QStringLiteral("dxButton1"));
    const QSize designed(73, 21);
    QStyleOptionButton option;
    option.initFrom(visitButton);
    option.text = visitButton->text();
    option.rect = QRect(QPoint(0, 0), designed);
    const QSize inside =
        visitButton->style()->subElementRect(QStyle::SE_PushButtonContents, &option, visitButton).size();
    const QSize caption = visitButton->fontMetrics().size(Qt::TextShowMnemonic, visitButton->text());
    visitButton->setGeometry(QRect(QPoint(272, 112), designed + (caption - inside).expandedTo(QSize(0, 0))));
    connect(visitButton, &QPushButton::clicked, this, &AboutWindow::openMakerSite);
}

void AboutWindow::openMakerSite()
{
    if (QDesktopServices::openUrl(QUrl(QString::fromLatin1(MakerSite::address))))
        return;
    QMessageBox box(QMessageBox::NoIcon, programName(), QStringLiteral("浏览器无法定位。"), QMessageBox::Ok, this);
    box.exec();
}

void AboutWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    fitFrame();
}

void AboutWindow::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    fitFrame();
}

// A window manager's frame is known only once it has framed the shown
// window, which it may do after the window is shown (the inside then moves).
// The inside then shrinks so that frame and inside together keep the
// designed outside size. Done once: after that the user's resizing stands.
void AboutWindow::fitFrame()
{
    if (m_frameFitted || !isVisible())
        return;
    const QSize frame = frameGeometry().size() - geometry().size();
    if (frame.width() <= 0 && frame.height() <= 0)
        return;
    m_frameFitted = true;
    resize(outsideSize - frame);
}
