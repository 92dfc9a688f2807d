/*
 * Keeps four tool buttons in step with the dataset that the data source currently holds. A click,
 * a shortcut from addKeys() and Enter on a focused button all end in run(), which goes by the
 * button's enabled state, so updateButtons() decides what may be done. attach() moves the signal
 * connections whenever the source changes its dataset, and those signals lead back to
 * updateButtons(). The Button values also serve as indexes into m_buttons and the constructor's
 * table of faces, so these orders must agree.
 */
#include "dbnavigator.h"

#include "store/dataset/dataset.h"
#include "store/dataset/datasource.h"
#include "ui/common/confirmation.h"
#include "ui/common/errorreport.h"
#include "ui/common/imagelist.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QToolButton>

namespace {

// The navigator's own 16 x 16 pictures.
QIcon drawn(const std::function<void(QPainter &)> &draw)
{
    QPixmap pixmap(16, 16);
    // A new pixmap's content is undefined until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    p.end();
    return QIcon(pixmap);
}

QIcon plusPicture()
{
    return drawn([](QPainter &p) {
        p.setPen(QPen(QColor(0x10, 0x30, 0x90), 1));
        p.setBrush(QColor(0x30, 0x70, 0xe0));
        // The 1-pixel pen is centred on the outline, so coordinates ending in .5 put it on whole
        // pixels: the left edge at 6.5 covers 6 to 7 and stays sharp under antialiasing.
        p.drawRect(QRectF(6.5, 2.5, 3, 11));
        p.drawRect(QRectF(2.5, 6.5, 11, 3));
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(7, 7, 2, 2));
    });
}

QIcon minusPicture()
{
    return drawn([](QPainter &p) {
        p.setPen(QPen(QColor(0x90, 0x10, 0x10), 1));
        p.setBrush(QColor(0xe0, 0x30, 0x30));
        p.drawRect(QRectF(2.5, 6.5, 11, 3));
    });
}

QIcon tickPicture()
{
    return drawn([](QPainter &p) {
        QPainterPath tick;
        tick.moveTo(2.5, 8.5);
        tick.lineTo(6.5, 12.5);
        tick.lineTo(13.5, 3.5);
        p.setBrush(Qt::NoBrush);
        // The same path is drawn twice: the dark stroke is 4 wide and the light one over it 2,
        // which leaves a dark rim of 1 pixel on each side.
        p.setPen(QPen(QColor(0x10, 0x60, 0x10), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
        p.setPen(QPen(QColor(0x30, 0xc0, 0x30), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
    });
}

// The keys addKeys() gives each button, as the tooltip names them.
QList<QKeySequence> keySequences(DbNavigator::Button which)
{
    switch (which) {
    case DbNavigator::Insert: return {QKeySequence(Qt::CTRL | Qt::Key_N), QKeySequence(Qt::Key_Insert)};
    case DbNavigator::Post: return {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)};
    default: return {};
    }
}

// This text is written by hand, so a change to keySequences() has to be repeated here. Empty means
// no keys, and the tooltip is then the bare hint.
QString keysOf(DbNavigator::Button which)
{
    switch (which) {
    case DbNavigator::Insert: return QStringLiteral("Ctrl+N 或 Insert");
    case DbNavigator::Post: return QStringLiteral("Ctrl+Enter"); // either Enter key
    default: return {};
    }
}

} // namespace

DbNavigator::DbNavigator(DataSource *source, ImageList *images, QWidget *parent) : QWidget(parent), m_source(source)
{
    // A picture button goes by its hint; its description says what it
    // does in other words, since a screen reader says both (Qt would
    // describe it by its tooltip, the hint again).
    struct Face {
        const char *name;
        QIcon icon;
        QString hint;
        QString does;
    };
    // Row i is the face of Button(i). Without an image list Cancel has an empty icon but keeps its
    // name and tooltip.
    const Face faces[4] = {
        {"insertButton", plusPicture(), QStringLiteral("添加"), QStringLiteral("新建一条空白记录，填好后保存")},
        {"deleteButton", minusPicture(), QStringLiteral("删除"), QStringLiteral("删掉当前这条记录，删前先问")},
        {"postButton", tickPicture(), QStringLiteral("保存"), QStringLiteral("把正在录入的记录写进账本")},
        {"cancelButton", images ? images->icon(ImageList::Cancel) : QIcon(), QStringLiteral("取消"),
         QStringLiteral("放弃正在录入的内容，恢复原样")},
    };
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(faces[i].name));
        b->setIcon(faces[i].icon);
        b->setIconSize(QSize(16, 16));
        const QString keys = keysOf(Button(i));
        b->setToolTip(keys.isEmpty() ? faces[i].hint : QStringLiteral("%1（%2）").arg(faces[i].hint, keys));
        b->setAccessibleName(faces[i].hint);
        b->setAccessibleDescription(keys.isEmpty() ? faces[i].does
                                                   : QStringLiteral("%1（%2）").arg(faces[i].does, keys));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Focus comes by Tab only, so a click on a button leaves it in the field being typed in.
        b->setFocusPolicy(Qt::TabFocus);
        connect(b, &QToolButton::clicked, this, [this, i] { run(Button(i)); });
        b->installEventFilter(this);
        layout->addWidget(b);
        m_buttons[i] = b;
    }
    connect(source, &DataSource::datasetChanged, this, &DbNavigator::attach);
    // The signal tells only of later changes, so the present dataset is attached by hand. This has
    // to follow the loop, because attach() ends in updateButtons(), which uses all the buttons.
    attach(source->dataset());
}

void DbNavigator::attach(Dataset *dataset)
{
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    if (dataset) {
        connect(dataset, &Dataset::reset, this, &DbNavigator::updateButtons);
        connect(dataset, &Dataset::stateChanged, this, &DbNavigator::updateButtons);
        connect(dataset, &Dataset::rowInserted, this, &DbNavigator::updateButtons);
        connect(dataset, &Dataset::rowRemoved, this, &DbNavigator::updateButtons);
        connect(dataset, &Dataset::currentChanged, this, &DbNavigator::updateButtons);
    }
    updateButtons();
}

void DbNavigator::updateButtons()
{
    // Both flags are false without a dataset, so the tests below never reach through a null
    // pointer. An open list with 0 records gives Insert enabled and Delete disabled.
    const bool open = m_dataset && m_dataset->canModify();
    const bool editing = open && m_dataset->isEditing();
    m_buttons[Insert]->setEnabled(open);
    m_buttons[Delete]->setEnabled(open && m_dataset->recordCount() > 0);
    m_buttons[Post]->setEnabled(editing);
    m_buttons[Cancel]->setEnabled(editing);
}

void DbNavigator::run(Button which)
{
    // A shortcut calls run() without passing through the button, so the enabled state is checked
    // here too: Ctrl+Enter while nothing is being edited does nothing.
    if (!m_buttons[which]->isEnabled() || !m_dataset)
        return;
    Dataset *dataset = m_dataset;
    ErrorReport::guard([&] {
        switch (which) {
        case Insert:
            dataset->insert();
            // Reached only when insert() did not throw, so a listener can count on the new entry.
            emit inserted();
            break;
        case Delete:
            if (Confirmation::confirmDelete(window()))
                dataset->remove();
            break;
        case Post: dataset->post(); break;
        case Cancel: dataset->cancel(); break;
        }
    });
}

// Call this once for a scope: two shortcuts with the same key in the same scope are ambiguous to
// Qt, and neither would then emit activated.
void DbNavigator::addKeys(QWidget *scope)
{
    for (Button which : {Insert, Post})
        for (const QKeySequence &key : keySequences(which)) {
            auto *shortcut = new QShortcut(key, scope);
            shortcut->setContext(Qt::WidgetWithChildrenShortcut);
            connect(shortcut, &QShortcut::activated, this, [this, which] { run(which); });
        }
}

bool DbNavigator::eventFilter(QObject *watched, QEvent *event)
{
    // Enter presses the focused button, as Space does.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        auto *button = qobject_cast<QToolButton *>(watched);
        // Enter on the number pad carries KeypadModifier, which is therefore ignored. With Ctrl or
        // another modifier the test fails, which keeps Ctrl+Enter from pressing, say, a focused
        // Delete.
        if (button && (key == Qt::Key_Return || key == Qt::Key_Enter)
            && !(static_cast<QKeyEvent *>(event)->modifiers() & ~Qt::KeypadModifier)) {
            button->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
