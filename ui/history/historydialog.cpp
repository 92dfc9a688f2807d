/*
 * Lists the history's steps and runs undo or redo up to the one selected. reload() fills the list
 * and stores each step's id and state in its item; the buttons and both slots read only those item
 * data, never the step objects. After each run the list is read anew, whatever the outcome, so the
 * states shown come from the ledger and not from a guess at what the run did.
 */
#include "historydialog.h"

#include "historyprogress.h"
#include "store/sqlite/ledgerhistory.h"
#include "ui/common/errorreport.h"
#include "ui/common/shorttext.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Item data roles, from Qt::UserRole up so that they stay clear of the roles Qt itself uses.
constexpr int StepId = Qt::UserRole;
constexpr int Undone = Qt::UserRole + 1;
constexpr int SetAside = Qt::UserRole + 2;

QString localTime(const QDateTime &utc) { return utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }
} // namespace

HistoryDialog::HistoryDialog(LedgerHistory *history, QWidget *parent) : QDialog(parent), m_history(history)
{
    setObjectName(QStringLiteral("HistoryDialog"));
    setWindowTitle(QStringLiteral("历史记录"));
    resize(640, 400);
    auto *layout = new QVBoxLayout(this);
    auto *note = new QLabel(QStringLiteral("灰色的步骤已撤销，可以重做。选中一步，可一次撤销或重做到这一步。"
                                           "搁置的步骤（斜体）不再撤销或重做，后面写着搁置的原因。"),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("HistoryList"));
    layout->addWidget(m_list);
    auto *buttons = new QDialogButtonBox(this);
    m_undoTo = buttons->addButton(QStringLiteral("撤销到此步"), QDialogButtonBox::ActionRole);
    m_undoTo->setObjectName(QStringLiteral("UndoToButton"));
    m_redoTo = buttons->addButton(QStringLiteral("重做到此步"), QDialogButtonBox::ActionRole);
    m_redoTo->setObjectName(QStringLiteral("RedoToButton"));
    buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);

    connect(m_undoTo, &QPushButton::clicked, this, &HistoryDialog::undoToSelected);
    connect(m_redoTo, &QPushButton::clicked, this, &HistoryDialog::redoToSelected);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::currentRowChanged, this, &HistoryDialog::updateButtons);
    reload();
}

// If the steps cannot be read, the list stays empty and both buttons end up disabled.
void HistoryDialog::reload()
{
    m_list->clear();
    QList<HistoryStep> steps;
    ErrorReport::guard([&] { steps = m_history->steps(); });
    // Row of the first step that is neither undone nor set aside, or -1 while none has been found.
    int firstDone = -1;
    for (const HistoryStep &step : steps) {
        // QListWidgetItem shows its text as plain text.
        QString text = step.label + QStringLiteral("    ") + localTime(step.made);
        // The reason on a line of its own (not wrapped: laying out ten
        // thousand steps wrapped takes a visible while), whole in the tip.
        if (step.setAside)
            text += QStringLiteral("\n（%1已搁置：%2）")
                        .arg(step.undone ? QStringLiteral("已撤销，") : QString(), step.asideReason);
        else if (step.undone)
            text += QStringLiteral("（已撤销）");
        // Giving the list as parent appends the item at once, which is why count() - 1 below is
        // this item's own row.
        auto *item = new QListWidgetItem(text, m_list);
        item->setData(StepId, step.id);
        item->setData(Undone, step.undone);
        item->setData(SetAside, step.setAside);
        if (step.setAside) {
            QFont italic = item->font();
            italic.setItalic(true);
            item->setFont(italic);
            item->setToolTip(ShortText::plainToolTip(
                QStringLiteral("%1 搁置：%2").arg(localTime(step.asideMade), step.asideReason)));
        }
        if (step.undone || step.setAside)
            item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
        else if (firstDone < 0)
            firstDone = m_list->count() - 1;
    }
    // With two undone steps above three done ones, row 2 is selected, so undoing to it takes back
    // just one step. With no done step the last row is selected, and an empty list gives -1, no
    // selection.
    m_list->setCurrentRow(firstDone >= 0 ? firstDone : m_list->count() - 1);
    // Called directly because an empty list that had no current row before sends no
    // currentRowChanged.
    updateButtons();
}

void HistoryDialog::updateButtons()
{
    const QListWidgetItem *item = m_list->currentItem();
    // False without an item, which also keeps the two lines below from reading through a null
    // pointer.
    const bool takes = item && !item->data(SetAside).toBool();
    m_undoTo->setEnabled(takes && !item->data(Undone).toBool());
    m_redoTo->setEnabled(takes && item->data(Undone).toBool());
}

void HistoryDialog::undoToSelected()
{
    // The conditions of updateButtons() are checked again, since this is a public slot and can be
    // called without the button.
    const QListWidgetItem *item = m_list->currentItem();
    if (!item || item->data(Undone).toBool() || item->data(SetAside).toBool())
        return;
    // Copied out of the item now: reload() deletes the items, so the pointer must not be used
    // after it.
    const qint64 id = item->data(StepId).toLongLong();
    HistoryProgress::run(this, m_history, QStringLiteral("正在撤销…"),
                         [&](const LedgerHistory::Progress &p) { m_history->undoTo(id, p); });
    reload();
}

void HistoryDialog::redoToSelected()
{
    const QListWidgetItem *item = m_list->currentItem();
    if (!item || !item->data(Undone).toBool() || item->data(SetAside).toBool())
        return;
    // The lambda may take the id by reference, as run() returns only when the work is over.
    const qint64 id = item->data(StepId).toLongLong();
    HistoryProgress::run(this, m_history, QStringLiteral("正在重做…"),
                         [&](const LedgerHistory::Progress &p) { m_history->redoTo(id, p); });
    reload();
}
