#include "listbox.h"

#include <QStyleOptionGroupBox>
#include <QStylePainter>

#include <algorithm>

ListBox::ListBox(const QString &caption, QWidget *parent) : QGroupBox(caption, parent), m_title(caption)
{
    setAccessibleName(caption);
}

void ListBox::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    setAccessibleName(title);
    update(titleStrip());
}

QRect ListBox::titleStrip() const
{
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    option.text = m_title;
    // The whole width of the box above its contents: the old title's end,
    // and the frame's line, which may run through the strip with a gap
    // left for the text, are painted again too.
    const QRect label = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);
    const QRect contents = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, this);
    return QRect(0, 0, width(), std::max(label.bottom() + 1, contents.top()));
}

void ListBox::paintEvent(QPaintEvent *)
{
    // As QGroupBox paints itself, with the title as shown.
    QStylePainter painter(this);
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    option.text = m_title;
    painter.drawComplexControl(QStyle::CC_GroupBox, option);
}
