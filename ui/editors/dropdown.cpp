/*
 * Gives a field's button and its popup accessible objects that lead to each other, though the
 * popup is a window of its own. setPopup() records both ends of the link and makes the button
 * watch the popup, so that showing or hiding it is announced as a state change. Both constructors
 * install the factory for these objects, so it does not matter which of the two is created first.
 */
#include "dropdown.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>

namespace {

class DropDownButtonAccessible : public QAccessibleWidget {
public:
    explicit DropDownButtonAccessible(DropDownButton *button) : QAccessibleWidget(button, QAccessible::ButtonDropDown)
    {
    }

    DropDownButton *button() const { return static_cast<DropDownButton *>(widget()); }

    // The drop-down, while it is open.
    DropDownPopup *openPopup() const
    {
        DropDownPopup *popup = button()->popup();
        return popup && popup->isVisible() ? popup : nullptr;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.hasPopup = true;
        s.expandable = true;
        s.expanded = openPopup() != nullptr;
        return s;
    }

    // The count, child() and indexOfChild() all go by openPopup() and so agree: one child at index
    // 0 while the popup is visible, none while it is hidden.
    int childCount() const override { return openPopup() ? 1 : 0; }

    QAccessibleInterface *child(int index) const override
    {
        DropDownPopup *popup = openPopup();
        return index == 0 && popup ? QAccessible::queryAccessibleInterface(popup) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        DropDownPopup *popup = openPopup();
        return child && popup && child->object() == popup ? 0 : -1;
    }

    QStringList actionNames() const override
    {
        return QStringList{pressAction(), showMenuAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        // Both actions take the path of a mouse click, so they run what is connected to the
        // button, and a disabled button ignores them.
        if (action == pressAction() || action == showMenuAction())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }
};

class DropDownPopupAccessible : public QAccessibleWidget {
public:
    explicit DropDownPopupAccessible(DropDownPopup *popup) : QAccessibleWidget(popup, QAccessible::Window) {}

    QAccessibleInterface *parent() const override
    {
        // The owner is null before setPopup() and after the button is destroyed; the parent Qt
        // finds is used then.
        if (DropDownButton *owner = static_cast<DropDownPopup *>(widget())->owner())
            return QAccessible::queryAccessibleInterface(owner);
        return QAccessibleWidget::parent();
    }
};

// The casts rest on the class name matched. Null tells Qt to go on to the next factory or to the
// base class, which is how a subclass of DropDownPopup gets here too.
QAccessibleInterface *dropDownFactory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("DropDownButton"))
        return new DropDownButtonAccessible(static_cast<DropDownButton *>(object));
    if (className == QLatin1String("DropDownPopup"))
        return new DropDownPopupAccessible(static_cast<DropDownPopup *>(object));
    return nullptr;
}

// Qt asks the factories for the most derived class first, so this one is
// met before Qt's own for QToolButton and QFrame.
void installFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(dropDownFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

DropDownButton::DropDownButton(QWidget *parent) : QToolButton(parent) { installFactory(); }

void DropDownButton::setPopup(DropDownPopup *popup)
{
    // The filter comes off while m_popup still names the former popup.
    if (m_popup)
        m_popup->removeEventFilter(this);
    m_popup = popup;
    if (popup) {
        popup->m_owner = this;
        popup->installEventFilter(this);
    }
}

bool DropDownButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_popup && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        QAccessible::State changed;
        // The event carries which flags changed, not their new values, so this is true for hiding
        // as well; the new value comes from state().
        changed.expanded = true;
        QAccessibleStateChangeEvent stateChange(this, changed);
        QAccessible::updateAccessibility(&stateChange);
    }
    return QToolButton::eventFilter(watched, event);
}

DropDownPopup::DropDownPopup(QWidget *parent) : QFrame(parent, Qt::Popup)
{
    installFactory();
    // A window does not take its parent's font and palette unless this is set.
    setAttribute(Qt::WA_WindowPropagation);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
}
