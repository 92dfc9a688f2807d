#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

struct LedgerParts;
class Dataset;
class LedgerConnection;
class QComboBox;
class QPushButton;
class StatisticsPage;

// Keeps what the window shows in step with the file after every change this
// program commits:
// - after an undo, a redo or a restore from the recycle bin each list takes
//   the rows the step touched again through its own statement, so its month
//   filter stays and the current row stays on its entry;
// - after a change of many rows at once (an import, a restored backup,
//   LedgerConnection::rewritten, or a step of more than ManyRows rows) each
//   list of the table reads its own statement again, keeping its month and
//   its current entry where that is still listed;
// - after another program's change (LedgerConnection::changedElsewhere: on
//   a shared ledger as the server tells it; on the file as a look every
//   PollInterval milliseconds, while no dialog or pop-up is open, finds it),
//   the same;
// - a list with an entry being typed waits until it is saved or thrown
//   away, so nothing typed is lost;
// - the statistics boxes that show totals run again with the year and month
//   of their last press after every change (a post, an import, an undo...),
//   at once when the page is visible, otherwise when it is next shown.
class LiveRefresh : public QObject {
    Q_OBJECT
public:
    // Follows the parts' connection for the income list (table gain), the
    // expense list (table expen) and the statistics page, each when given.
    explicit LiveRefresh(const LedgerParts &parts, QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A box of totals on the statistics page: its button, the year and
    // month fields the press reads, and the sums it runs.
    struct Box {
        QPushButton *button;
        QList<QComboBox *> fields;
        void (StatisticsPage::*totals)();
        QStringList lastTexts; // the fields' texts at the last press
        bool pressed = false;
    };

    // More rows than this in one step: the list is read again as a whole,
    // which costs less than finding each row in it.
    static constexpr int ManyRows = 500;
    // How often the file is looked at for other programs' commits.
    static constexpr int PollInterval = 1000;

    void onApplied(const QHash<QString, QList<qint64>> &rows);
    void onRewritten(const QStringList &tables);
    void refreshList(Dataset *list);
    void reloadList(Dataset *list);
    void refreshStatistics();

    LedgerConnection *m_connection;
    QList<QPair<QString, Dataset *>> m_lists;
    QHash<Dataset *, QList<qint64>> m_waiting; // keys for lists busy with an entry
    QSet<Dataset *> m_reloading;               // lists busy with an entry, to be read again
    StatisticsPage *m_statistics;
    QList<Box> m_boxes;
    bool m_statisticsStale = false;
};
