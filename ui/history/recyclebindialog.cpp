/*
 * Shows the deleted entries in a table and restores the selected ones or empties the bin. reload()
 * reads the entries and puts each one's id into its cells, restoreSelected() collects the ids from
 * the selected rows, and the history does the actual work. Both actions end in reload(), so the
 * table and the buttons show what the bin holds afterwards even if the action failed.
 */
#include "recyclebindialog.h"

#include "store/sqlite/ledgerhistory.h"
#include "ui/common/confirmation.h"
#include "ui/common/errorreport.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int BinId = Qt::UserRole;

// A stored value as one line of plain text: the line breaks of a remark
// become a visible mark.
QString cellText(const QVariant &value)
{
    QString s = value.toString();
    // The pair goes first: replacing the single line feed before it would leave the carriage
    // return in the text and the pair would no longer match. "a\r\nb" and "a\nb" both come out as
    // "a ↵ b".
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" ↵ "));
    s.replace(QLatin1Char('\n'), QStringLiteral(" ↵ "));
    return s;
}

} // namespace

RecycleBinDialog::RecycleBinDialog(LedgerHistory *history, QWidget *parent) : QDialog(parent), m_history(history)
{
    setObjectName(QStringLiteral("RecycleBinDialog"));
    setWindowTitle(QStringLiteral("回收站"));
    resize(760, 420);
    auto *layout = new QVBoxLayout(this);
    m_table = new QTableWidget(0, 6, this);
    m_table->setObjectName(QStringLiteral("RecycleBinTable"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("表"), QStringLiteral("金额"), QStringLiteral("日期"),
                                        QStringLiteral("项目"), QStringLiteral("备注"), QStringLiteral("删除时间")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be chosen with Ctrl or Shift and are then restored together.
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Stretch);
    layout->addWidget(m_table);

    auto *buttons = new QDialogButtonBox(this);
    m_restore = buttons->addButton(QStringLiteral("恢复所选"), QDialogButtonBox::ActionRole);
    m_restore->setObjectName(QStringLiteral("RestoreButton"));
    m_empty = buttons->addButton(QStringLiteral("清空回收站"), QDialogButtonBox::ActionRole);
    m_empty->setObjectName(QStringLiteral("EmptyBinButton"));
    buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);

    connect(m_restore, &QPushButton::clicked, this, &RecycleBinDialog::restoreSelected);
    connect(m_empty, &QPushButton::clicked, this, &RecycleBinDialog::emptyBin);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &RecycleBinDialog::updateButtons);
    reload();
}

void RecycleBinDialog::reload()
{
    QList<BinEntry> entries;
    // A failed read leaves the list empty, and so the table too.
    ErrorReport::guard([&] { entries = m_history->binEntries(); });
    // Going through zero rows drops the old items and with them the selection, so no row stays
    // selected that now shows another entry.
    m_table->setRowCount(0);
    m_table->setRowCount(int(entries.size()));
    for (int r = 0; r < entries.size(); ++r) {
        // Each entry must carry at least four values, in the order amount, date, item, remark, to
        // match the headers set in the constructor. A table name other than "gain" is shown as
        // expenses.
        const BinEntry &e = entries[r];
        // QTableWidgetItem shows its text as plain text.
        const QStringList texts = {e.table == QLatin1String("gain") ? QStringLiteral("收入") : QStringLiteral("支出"),
                                   cellText(e.values[0]),
                                   cellText(e.values[1]),
                                   cellText(e.values[2]),
                                   cellText(e.values[3]),
                                   e.deleted.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))};
        for (int c = 0; c < texts.size(); ++c) {
            auto *item = new QTableWidgetItem(texts[c]);
            // The id goes on every cell, column 0 included, which is the column selectedRows()
            // returns its indexes for.
            item->setData(BinId, e.id);
            if (c == 1)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of the item.
            m_table->setItem(r, c, item);
        }
    }
    m_table->resizeColumnsToContents();
    m_table->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Stretch);
    updateButtons();
}

void RecycleBinDialog::updateButtons()
{
    // selectedRows() counts only rows selected in full, which SelectRows makes of every click on a
    // cell.
    m_restore->setEnabled(!m_table->selectionModel()->selectedRows().isEmpty());
    m_empty->setEnabled(m_table->rowCount() > 0);
}

void RecycleBinDialog::restoreSelected()
{
    QList<qint64> ids;
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        ids << index.data(BinId).toLongLong();
    if (ids.isEmpty())
        return;
    // All ids go in one call, so that the history can treat the restore as a single step.
    ErrorReport::guard([&] { m_history->restore(ids); });
    reload();
}

void RecycleBinDialog::emptyBin()
{
    if (m_table->rowCount() == 0)
        return;
    const QString question =
        QStringLiteral("要清空回收站吗？其中的 %1 条记录将被永久删除，不能再恢复。").arg(m_table->rowCount());
    // Anything but a yes leaves the bin and the table untouched.
    if (!Confirmation::confirm(this, question))
        return;
    ErrorReport::guard([&] { m_history->emptyBin(); });
    reload();
}
