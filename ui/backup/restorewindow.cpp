/*
 * Lists the backups of a ledger and hands the chosen one to a callback that does the restoring.
 * load() reads the list on a worker thread and fill() shows it once it is back in the window's
 * thread; restoreChosen() then finds the backup by its row number, so rows and m_backups have to
 * keep the same order. A restore that succeeds closes the window, one that fails starts load()
 * again.
 */
#include "restorewindow.h"

#include "backupprompt.h"
#include "backupservice.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// The order has to match the header labels set in the constructor. fill() right-aligns from Size
// to the end, so a new text column belongs before Size.
enum Column { Date, Reason, Size, IncomeCount, IncomeSum, ExpenseCount, ExpenseSum, ColumnCount };
} // namespace

RestoreWindow::RestoreWindow(const Backups &backups, Restorer restore, Ledger ledger, QWidget *parent)
    : QDialog(parent), m_store(backups), m_restorer(std::move(restore)), m_ledger(ledger)
{
    setObjectName(QStringLiteral("RestoreWindow"));
    setWindowTitle(QStringLiteral("恢复备份"));
    resize(760, 380);

    auto *layout = new QVBoxLayout(this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("RestoreStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("BackupList"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHeaderLabels({QStringLiteral("日期"), QStringLiteral("原因"), QStringLiteral("大小"),
                             QStringLiteral("收入笔数"), QStringLiteral("收入合计"), QStringLiteral("支出笔数"),
                             QStringLiteral("支出合计")});
    m_list->header()->setMinimumSectionSize(72);
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_list->header()->setStretchLastSection(true);
    layout->addWidget(m_list, 1);

    auto *buttons = new QDialogButtonBox(this);
    m_restore = buttons->addButton(QStringLiteral("恢复所选备份(&R)"), QDialogButtonBox::AcceptRole);
    m_restore->setObjectName(QStringLiteral("RestoreButton"));
    m_restore->setEnabled(false);
    QPushButton *close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("CloseButton"));
    layout->addWidget(buttons);

    // Nothing is connected to the button box's accepted(), so the AcceptRole button does not close
    // the window by itself; restoreChosen() accepts after a successful restore.
    connect(m_restore, &QPushButton::clicked, this, &RestoreWindow::restoreChosen);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this,
            [this] { m_restore->setEnabled(m_loaded && m_list->currentItem()); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &RestoreWindow::restoreChosen);
    load();
}

// The wording is settled from knownDamaged() now, but the callback asks again when the restore
// runs. The callback holds the bare pointer, so the service must outlive the window.
RestoreWindow::RestoreWindow(BackupService *service, QWidget *parent)
    : RestoreWindow(
        service->backups(),
        [service](const BackupInfo &chosen) { return service->restore(chosen, service->knownDamaged()); },
        service->knownDamaged() ? Ledger::Damaged : Ledger::Whole, parent)
{
}

void RestoreWindow::load()
{
    m_status->setText(QStringLiteral("正在读取备份…"));
    auto *watcher = new QFutureWatcher<QList<BackupInfo>>(this);
    // Connected before setFuture(), so that a read which ends at once is not missed. The watcher
    // is a child of the window: when the window goes, it goes too and fill() is not called.
    connect(watcher, &QFutureWatcher<QList<BackupInfo>>::finished, this, [this, watcher] {
        // The watcher is the sender of this signal, so its deletion waits for the event loop;
        // result() on the next line can still be read.
        watcher->deleteLater();
        fill(watcher->result());
    });
    // A copy of its own: the window may go before the list is read.
    watcher->setFuture(QtConcurrent::run([backups = m_store] { return backups.list(); }));
}

void RestoreWindow::fill(const QList<BackupInfo> &backups)
{
    m_backups = backups;
    // Set before the list is touched, because the selection handler reads it when the first row is
    // made current below.
    m_loaded = true;
    m_list->clear();
    const QLocale locale;
    for (const BackupInfo &b : backups) {
        auto *item = new QTreeWidgetItem(m_list);
        item->setText(Date, b.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        item->setText(Reason, b.reason);
        // The traditional format divides by 1024 but writes KB and MB: 1536 bytes show as 1.5 KB
        // in an English locale.
        item->setText(Size, locale.formattedDataSize(b.size, 1, QLocale::DataSizeTraditionalFormat));
        const QString unknown = QStringLiteral("无法读取");
        item->setText(IncomeCount, b.summaryKnown ? QString::number(b.summary.incomeCount) : unknown);
        item->setText(IncomeSum, b.summaryKnown ? b.summary.incomeSum : QString());
        item->setText(ExpenseCount, b.summaryKnown ? QString::number(b.summary.expenseCount) : unknown);
        item->setText(ExpenseSum, b.summaryKnown ? b.summary.expenseSum : QString());
        for (int c = Size; c < ColumnCount; ++c)
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        // A backup without a summary stays in the list, so that row numbers still match m_backups,
        // but it cannot be picked.
        if (!b.summaryKnown)
            item->setDisabled(true);
    }
    const QString folder = QDir::toNativeSeparators(m_store.folder());
    const QString ledger = QDir::toNativeSeparators(m_store.ledgerPath());
    QString status;
    if (m_ledger == Ledger::Damaged)
        status =
            QStringLiteral("账本“%1”已损坏。可以选择任何一份备份来恢复它，损坏的账本会复制一份留在原来的文件夹中。\n")
                .arg(ledger);
    else if (m_ledger == Ledger::Missing)
        status = QStringLiteral("找不到账本“%1”。可以选择任何一份备份来恢复它。\n").arg(ledger);
    if (backups.isEmpty()) {
        status += QStringLiteral("还没有备份。备份保存在文件夹“%1”中。").arg(folder);
    } else {
        // The folder is filled in last, so a "%1" in its path is not taken for a placeholder.
        status += QStringLiteral("共 %1 份备份，保存在文件夹“%2”中。选择一份，按“恢复所选备份”。")
                      .arg(backups.size())
                      .arg(folder);
        m_list->setCurrentItem(m_list->topLevelItem(0));
    }
    m_status->setText(status);
    // Has to come after setCurrentItem(), whose selection signal enables the button for any
    // current row; a disabled first row turns it off again here.
    m_restore->setEnabled(m_list->currentItem() && !m_list->currentItem()->isDisabled());
    emit listLoaded();
}

void RestoreWindow::restoreChosen()
{
    // A double click gets here without passing the button, so its conditions are tested again.
    // With no current row the index is -1.
    const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
    if (!m_loaded || row < 0 || row >= m_backups.size() || !m_backups[row].summaryKnown)
        return;
    // A copy, since fill() can replace m_backups while the question or the restore is open.
    const BackupInfo chosen = m_backups[row];
    QString kept;
    if (m_ledger == Ledger::Whole)
        kept = QStringLiteral("当前的账本会先另存为一份备份（“%1”），需要时还可以再恢复回来。")
                   .arg(Backups::reasonBeforeRestore());
    else if (m_ledger == Ledger::Damaged)
        kept = QStringLiteral("损坏的账本会先复制一份，留在原来的文件夹中。");
    const QString question =
        QStringLiteral("要用%1恢复账本吗？\n\n账本会回到那时的样子，之后记的账都不在其中。").arg(describeBackup(chosen))
        + kept;
    if (!BackupPrompt::ask(this, question))
        return;
    // A failed restore may already have saved the current ledger as a new backup, so the list is
    // read again.
    if (m_restorer(chosen))
        accept();
    else
        load();
}
