#pragma once

#include <QLineEdit>
#include <QVariant>

class DataSource;
class FieldLink;
class QToolButton;

// A one-line editor bound to a field of a data source. It shows the field of
// the current row (empty for NULL) and is read-only while the list is closed
// or has no current row. Typing starts changing the entry (auto-edit); the
// text is written to the field as the user types when any text will do, and
// otherwise on commit(): Return, leaving the editor, or before the
// entry is posted. Escape takes back the typing not yet written.
class DbLineEdit : public QLineEdit {
    Q_OBJECT
public:
    DbLineEdit(DataSource *source, const QString &field, QWidget *parent = nullptr);

    QString field() const;

    // Whether the editor holds typing that is not yet in the field.
    bool hasPendingText() const { return m_pending; }

    // Writes the typing not yet written. Throws LedgerError when the text is
    // refused: nothing is written and the text stays for correcting.
    void commit();

    // The button at the right edge that opens the drop-down, or null.
    QToolButton *dropDownButton() const { return m_dropDown; }

protected:
    // The value written for a text; empty text is NULL. Throws LedgerError
    // (BadValue) with a message for the user when the text is refused.
    virtual QVariant valueFromText(const QString &text) const;
    // The text shown for a value; an invalid value (NULL) shows empty.
    virtual QString textFromValue(const QVariant &value) const;
    // Whether each keystroke is written at once (any text will do).
    virtual bool writesWhileTyping() const { return false; }
    // Opens the drop-down; called by the drop-down button and Alt+Down.
    virtual void showDropDown() {}

    // Adds the drop-down button.
    void addDropDownButton();
    // Takes a text chosen in a drop-down as if typed, and writes it.
    // Reports a refusal through the standard error report.
    void takeFromDropDown(const QString &text);

    FieldLink *link() const { return m_link; }

    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void load(bool moved);
    void typed();
    void commitReporting();

    FieldLink *m_link;
    QToolButton *m_dropDown = nullptr;
    bool m_pending = false;
    bool m_committing = false;
    bool m_reporting = false;
};
