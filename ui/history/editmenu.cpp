/*
 * Builds the edit menu into the main window's bar and keeps its undo and redo items in step with
 * the ledger's history. Each slot does its work through a progress run or a modal dialog, waits
 * for it to end and then calls updateActions(), which asks the history afresh for the next step
 * each way. The same refresh runs when the menu opens and when the connection reports a change, so
 * no copy of the history is kept here.
 */
#include "editmenu.h"

#include "ui/common/ledgerparts.h"

#include "historydialog.h"
#include "historyprogress.h"
#include "recyclebindialog.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/ledgerhistory.h"
#include "ui/common/errorreport.h"
#include "ui/common/ledgerparts.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

// A step's label in a menu item: an "&" the user typed is not a mnemonic.
QString itemText(const QString &verb, const std::optional<HistoryStep> &step)
{
    if (!step)
        return verb;
    QString label = step->label;
    // The cut comes before the "&" is doubled, so it can never split a "&&" pair and leave a lone
    // mnemonic mark. A label of 75 characters becomes its first 60 and the ellipsis.
    if (label.size() > 60)
        label = label.left(60) + QStringLiteral("…");
    return verb + QLatin1Char(' ') + label.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

// The window and the connection must be set, as both are used at once; only the file menu may be
// null. The window is the QObject parent and so deletes this object.
EditMenu::EditMenu(const LedgerParts &parts)
    : QObject(parts.window), m_window(parts.window), m_history(parts.connection->history())
{
    QMenuBar *bar = m_window->menuBar();
    m_menu = new QMenu(QStringLiteral("编辑(&E)"), bar);
    m_menu->setObjectName(QStringLiteral("EditMenu"));
    const QList<QAction *> menus = bar->actions();
    // QList::value() gives null on an empty bar, and insertMenu() with a null action appends.
    QAction *before = menus.value(0);
    if (parts.fileMenu) {
        const qsizetype file = menus.indexOf(parts.fileMenu->menuAction());
        // With the file menu at 0 of three menus the new one goes before the menu at 1. If the
        // file menu is last, or not in this bar, the result is null and the new menu goes to the
        // end.
        before = file >= 0 ? menus.value(file + 1) : nullptr;
    }
    bar->insertMenu(before, m_menu);

    m_undo = m_menu->addAction(QStringLiteral("撤销"));
    m_undo->setObjectName(QStringLiteral("UndoAction"));
    m_undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_redo = m_menu->addAction(QStringLiteral("重做"));
    m_redo->setObjectName(QStringLiteral("RedoAction"));
    m_redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    m_menu->addSeparator();
    m_historyList = m_menu->addAction(QStringLiteral("历史记录…"));
    m_historyList->setObjectName(QStringLiteral("HistoryAction"));
    m_recycleBin = m_menu->addAction(QStringLiteral("回收站…"));
    m_recycleBin->setObjectName(QStringLiteral("RecycleBinAction"));
    // The shortcuts work while the menu is closed too.
    m_window->addAction(m_undo);
    m_window->addAction(m_redo);

    connect(m_undo, &QAction::triggered, this, &EditMenu::undo);
    connect(m_redo, &QAction::triggered, this, &EditMenu::redo);
    connect(m_historyList, &QAction::triggered, this, &EditMenu::showHistory);
    connect(m_recycleBin, &QAction::triggered, this, &EditMenu::showRecycleBin);
    // Other programs add nothing to the history, but another copy of this
    // program on the same file may: look again whenever the menu opens.
    connect(m_menu, &QMenu::aboutToShow, this, &EditMenu::updateActions);
    // A disabled QAction ignores its shortcut, so the enabled state has to follow the ledger while
    // the menu stays closed too.
    connect(m_history->connection(), &LedgerConnection::changed, this, &EditMenu::updateActions);
    updateActions();
}

void EditMenu::updateActions()
{
    std::optional<HistoryStep> undo, redo;
    // A file that cannot be read now shows the items without a step; the
    // error comes when one is chosen.
    try {
        undo = m_history->nextUndo();
        redo = m_history->nextRedo();
    } catch (const LedgerError &) {
    }
    m_undo->setText(itemText(QStringLiteral("撤销"), undo));
    m_redo->setText(itemText(QStringLiteral("重做"), redo));
    m_undo->setEnabled(undo.has_value());
    m_redo->setEnabled(redo.has_value());
}

void EditMenu::undo()
{
    HistoryProgress::run(m_window, m_history, QStringLiteral("正在撤销…"),
                         [this](const LedgerHistory::Progress &p) { m_history->undo(p); });
    // Needed after a refusal as well: the run may have set the refused step aside, and then
    // another step is next.
    updateActions();
}

void EditMenu::redo()
{
    HistoryProgress::run(m_window, m_history, QStringLiteral("正在重做…"),
                         [this](const LedgerHistory::Progress &p) { m_history->redo(p); });
    updateActions();
}

void EditMenu::showHistory()
{
    HistoryDialog dialog(m_history, m_window);
    dialog.exec();
    updateActions();
}

void EditMenu::showRecycleBin()
{
    RecycleBinDialog dialog(m_history, m_window);
    dialog.exec();
    updateActions();
}
