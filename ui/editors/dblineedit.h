#pragma once

#include <QLineEdit>

class DataSource;
class FieldLink;
class QToolButton;

// A one-line editor bound to a field of a data source. It shows the field of
// the current row as the dataset gives it (Dataset::text: empty for NULL) and
// is read-only while the list is closed or has no current row. Every change
// the user makes is handed to the dataset at once, which reads it by the
// field's kind; typing into a browsed entry starts changing it (auto-edit).
// While the user types the editor keeps the text as typed; Return or leaving
// the editor shows what the field took (an amount in its canonical form).
// A text the field refuses stays shown as typed; the dataset reports it when
// the entry is saved.
//
// Its own undo and redo (Ctrl+Z, Ctrl+Y) take back typing only while the
// entry is being typed, and only the typing of that entry: the history is
// forgotten whenever the entry shown is another one or is saved or thrown
// away. At any other time the keys are the ledger's (编辑 › 撤销, 重做), so
// an entry just saved is taken back as a whole, never emptied field by
// field.
class DbLineEdit : public QLineEdit {
    Q_OBJECT
public:
    DbLineEdit(DataSource *source, const QString &field, QWidget *parent = nullptr);

    QString field() const;

    // The button at the right edge that opens the drop-down, or null.
    QToolButton *dropDownButton() const { return m_dropDown; }

protected:
    // Opens the drop-down; called by the drop-down button and Alt+Down.
    virtual void showDropDown() {}

    // Adds the drop-down button; a screen reader calls it `spokenName`.
    void addDropDownButton(const QString &spokenName);
    // Takes a text chosen in a drop-down as if typed.
    void takeFromDropDown(const QString &text);

    FieldLink *link() const { return m_link; }

    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void load();
    void typed();
    void forgetTyping();

    FieldLink *m_link;
    QToolButton *m_dropDown = nullptr;
    bool m_typing = false; // handing a keystroke to the dataset
};
