#pragma once

#include <QGroupBox>
#include <QString>

// The box around a page's list: a group box whose title says what the list
// shows and changes with every entry saved or month shown.
//
// QGroupBox::setTitle() asks the whole window to lay itself out again (its
// size hints follow the title's width), which costs more than the rest of
// saving an entry. Here the title only ever changes what is painted: the
// box lays itself out by its caption (the title's height is the caption's,
// and a long title is cut at the box's right edge rather than widening the
// window), and a new title repaints the title's strip alone. title() gives
// the title as shown, which is also the box's accessible name; the base
// class's QGroupBox::title() stays the caption.
class ListBox : public QGroupBox {
    Q_OBJECT
public:
    ListBox(const QString &caption, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The band at the top of the box that the title is painted in.
    QRect titleStrip() const;

    QString m_title;
};
