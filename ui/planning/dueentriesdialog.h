#pragma once

#include "store/planning/recurring.h"

#include <QDialog>

class QTableWidget;
class QLabel;

// The recurring entries that have come due, listed for confirmation: each
// row with its day, item, kind, amount (to be typed when the template asks
// each time, and changeable) and what to do with it (记入 or 跳过); with
// accounts in use, last, the account its entry goes into.
// 全部记入 sets every row to 记入; 确定 writes the decisions in one
// transaction (RecurringEntries::confirm) and closes; 以后再说 writes
// nothing, so the periods are listed again next time.
class DueEntriesDialog : public QDialog {
    Q_OBJECT
public:
    DueEntriesDialog(RecurringEntries &entries, const QList<DuePeriod> &due, QWidget *parent = nullptr);

    QTableWidget *table() const { return m_table; }
    // After 确定: what was written (for the status bar).
    const RecurringEntries::Outcome &outcome() const { return m_outcome; }
    // The outcome in one Chinese sentence.
    static QString summary(const RecurringEntries::Outcome &outcome);

    void accept() override;

private:
    RecurringEntries &m_entries;
    QList<DuePeriod> m_due;
    QTableWidget *m_table = nullptr;
    QLabel *m_problem = nullptr;
    RecurringEntries::Outcome m_outcome;
};
