#pragma once

#include <QPlainTextEdit>

class DataSource;
class FieldLink;

// A text of several lines bound to a column. It shows the field of the
// current row (empty for NULL) and is read-only while the list is closed or
// has no current row; each change the user makes is written to the entry at
// once, starting an edit of a browsed entry (auto-edit). Empty is NULL.
// Its own undo and redo act only on the typing of the entry being typed, as
// DbLineEdit's do; at any other time Ctrl+Z and Ctrl+Y are the ledger's.
class DbMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    DbMemo(DataSource *source, const QString &field, QWidget *parent = nullptr);

    QString field() const;

protected:
    bool event(QEvent *event) override;

private:
    void load();
    void typed();

    FieldLink *m_link;
    bool m_loading = false;
    bool m_writing = false;
};
