#pragma once

#include "store/categories/importrules.h"

#include <QDialog>

class LedgerConnection;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

// 编辑 › 导入规则…: the ledger's rules that give imported rows their item,
// in the order they are tried (the first that matches wins), with buttons
// to add one, move the chosen one up or down (also Ctrl+Up / Ctrl+Down)
// and remove it. Every change is one step of the ledger's history; a rule
// without a pattern is refused in a message box.
class RulesDialog : public QDialog {
    Q_OBJECT
public:
    explicit RulesDialog(LedgerConnection *connection, QWidget *parent = nullptr);

    QTableWidget *table() const { return m_table; }
    // The form for a new rule, and its adding (as the button 添加 does).
    QComboBox *fieldBox() const { return m_field; }
    QComboBox *matchBox() const { return m_match; }
    QLineEdit *patternEdit() const { return m_pattern; }
    QLineEdit *itemEdit() const { return m_item; }
    void addFromForm();
    void moveChosen(int by);
    void removeChosen();

    // The rules as the table shows them, one line each.
    QStringList lines() const;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    void reload();
    qint64 chosenId() const;

    LedgerConnection *m_connection;
    QTableWidget *m_table;
    QComboBox *m_field, *m_match;
    QLineEdit *m_pattern, *m_item;
    QList<ImportRule> m_rules;
};
