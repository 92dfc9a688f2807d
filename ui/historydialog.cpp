/*
 * Lists the steps of the history and undoes or redoes up to the selected one. reload() builds the
 * list anew and keeps each step's id and undone flag on its item, where updateButtons() and the
 * two slots read them back. Both slots reload after the run however it ended, so the list shows
 * what the history then holds.
 */
#include "historydialog.h"

#include "errorreport.h"
#include "historyprogress.h"
#include "ledgerhistory.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int StepId = Qt::UserRole;
constexpr int Undone = Qt::UserRole + 1;
} // namespace

HistoryDialog::HistoryDialog(LedgerHistory *history, QWidget *parent)
    : QDialog(parent), m_history(history)
{
    setObjectName(QStringLiteral("HistoryDialog"));
    setWindowTitle(QStringLiteral("历史记录"));
    resize(520, 400);
    auto *layout = new QVBoxLayout(this);
    auto *note = new QLabel(QStringLiteral("灰色的步骤已撤销，可以重做。选中一步，可一次撤销或重做到这一步。"), this);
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
    // Connected before the first reload(), and after both buttons exist, since updateButtons()
    // uses them.
    connect(m_list, &QListWidget::currentRowChanged, this, &HistoryDialog::updateButtons);
    reload();
}

void HistoryDialog::reload()
{
    m_list->clear();
    QList<HistoryStep> steps;
    // If the steps cannot be read, the list stays empty and both buttons end up disabled.
    ErrorReport::guard([&] { steps = m_history->steps(); });
    int firstDone = -1;
    for (const HistoryStep &step : steps) {
        // QListWidgetItem shows its text as plain text.
        auto *item = new QListWidgetItem(
            step.label + QStringLiteral("    ") + step.made.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                + (step.undone ? QStringLiteral("（已撤销）") : QString()),
            m_list);
        item->setData(StepId, step.id);
        item->setData(Undone, step.undone);
        if (step.undone)
            item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
        else if (firstDone < 0)
            firstDone = m_list->count() - 1;
    }
    // Selects the newest done step: with two undone steps above the done ones, row 2. If all are
    // undone it is the last row, and in an empty list -1, which selects nothing.
    m_list->setCurrentRow(firstDone >= 0 ? firstDone : m_list->count() - 1);
    // Called directly as well, because setting -1 in an empty list need not signal a change.
    updateButtons();
}

void HistoryDialog::updateButtons()
{
    const QListWidgetItem *item = m_list->currentItem();
    m_undoTo->setEnabled(item && !item->data(Undone).toBool());
    m_redoTo->setEnabled(item && item->data(Undone).toBool());
}

void HistoryDialog::undoToSelected()
{
    const QListWidgetItem *item = m_list->currentItem();
    // The slot is public and can be called while its button is disabled, so the button's condition
    // is checked again.
    if (!item || item->data(Undone).toBool())
        return;
    // The id is copied out first, as reload() deletes the item.
    const qint64 id = item->data(StepId).toLongLong();
    HistoryProgress::run(this, QStringLiteral("正在撤销…"), [&](const LedgerHistory::Progress &p) { m_history->undoTo(id, p); });
    reload();
}

void HistoryDialog::redoToSelected()
{
    const QListWidgetItem *item = m_list->currentItem();
    // The reverse of undoToSelected(): only a step already undone can be redone.
    if (!item || !item->data(Undone).toBool())
        return;
    const qint64 id = item->data(StepId).toLongLong();
    HistoryProgress::run(this, QStringLiteral("正在重做…"), [&](const LedgerHistory::Progress &p) { m_history->redoTo(id, p); });
    reload();
}
