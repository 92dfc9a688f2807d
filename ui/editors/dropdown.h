#pragma once

#include <QFrame>
#include <QPointer>
#include <QToolButton>

class DropDownPopup;

// The button at the right edge of a field that opens its drop-down. A
// screen reader knows it as a drop-down button by its accessible name
// ("打开计算器"), expanded while the drop-down is open, and finds the open
// drop-down as its child: the drop-down is a window of its own (a popup),
// which Qt's accessible tree would otherwise leave out, so that walking the
// tree from the main window would never reach its keys or days.
class DropDownButton : public QToolButton {
    Q_OBJECT
public:
    explicit DropDownButton(QWidget *parent = nullptr);

    // The drop-down this button opens; its accessible parent is this button.
    void setPopup(DropDownPopup *popup);
    DropDownPopup *popup() const { return m_popup; }

protected:
    // Tells a screen reader "expanded" or "collapsed" as the drop-down opens
    // and closes.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<DropDownPopup> m_popup;
};

// A drop-down of a field (the calculator, the calendar): a raised popup
// frame that closes on Escape or a click outside. In the accessible tree it
// is a window whose parent is the button that opens it.
class DropDownPopup : public QFrame {
    Q_OBJECT
public:
    explicit DropDownPopup(QWidget *parent = nullptr);

    DropDownButton *owner() const { return m_owner; }

private:
    friend class DropDownButton;
    QPointer<DropDownButton> m_owner;
};
