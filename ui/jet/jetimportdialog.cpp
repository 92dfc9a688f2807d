/*
 * Shows what an import from an old ledger file would bring in and lets the user tick the entries
 * to take. A table model over the parsed ledger holds one tick per entry; a change of a tick, by
 * mouse or through setChosen(), passes through its setData(), whose dataChanged signal makes the
 * dialog recount the summary and enable or disable the import button. The dialog itself writes
 * nothing: after it is accepted, the caller reads the ticks through chosen().
 */
#include "jetimportdialog.h"

#include "store/values/money.h"

#include <QAbstractTableModel>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Indexed by table number, the same 0 and 1 that index the ledger's tables, the duplicates and the
// ticks.
const char *const TableTitles[2] = {"收入", "支出"};

// An invalid QVariant, a value the entry lacks, becomes an empty cell.
QString shown(const QVariant &v) { return v.isValid() ? v.toString() : QString(); }

// One line of a text for a list cell: a memo shows its first line.
QString oneLine(const QString &s)
{
    // Stops at either kind of break, so "rent\r\nMay" is cut at the carriage return and shows as
    // "rent …".
    const qsizetype end = s.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
    return end < 0 ? s : s.left(end) + QStringLiteral(" …");
}

} // namespace

// Every entry of both tables, income first, with its tick.
class JetEntryModel : public QAbstractTableModel {
public:
    // Everything starts ticked, then the duplicates lose their tick. The duplicate flags may be
    // shorter than the entries, or empty; an entry without a flag counts as new.
    JetEntryModel(const JetLedger &ledger, const JetImport::Duplicates &duplicates, QObject *parent)
        : QAbstractTableModel(parent), m_ledger(ledger), m_duplicates(duplicates)
    {
        for (int t = 0; t < 2; ++t)
            m_chosen[t].resize(ledger.tables[t].entries.size(), true);
        for (int t = 0; t < 2; ++t)
            for (std::size_t i = 0; i < m_chosen[t].size(); ++i)
                if (i < duplicates.tables[t].size() && duplicates.tables[t][i])
                    m_chosen[t][i] = false;
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A flat table: a valid parent has no rows under it.
        return parent.isValid() ? 0 : int(m_ledger.tables[0].entries.size() + m_ledger.tables[1].entries.size());
    }
    int columnCount(const QModelIndex & = {}) const override { return 6; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char *const headers[] = {"导入", "表", "金额", "日期", "项目", "备注"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return QString::fromUtf8(headers[section]);
        if (orientation == Qt::Vertical && role == Qt::DisplayRole)
            return section + 1;
        return {};
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // The row is turned into table and entry once here, and all the roles below use that pair.
        const auto [t, i] = locate(index.row());
        const LedgerEntry &e = m_ledger.tables[t].entries[i];
        const bool duplicate = isDuplicate(t, i);
        if (role == Qt::CheckStateRole && index.column() == 0)
            return m_chosen[t][i] ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::ToolTipRole && duplicate)
            return QStringLiteral("账本里已有金额、日期、项目和备注都相同的记录；默认不导入，打勾则照样导入。");
        // Other roles get an invalid value, which leaves font, colour and alignment to the view.
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 0: return duplicate ? QStringLiteral("重复") : QString();
        case 1: return QString::fromUtf8(TableTitles[t]);
        case 2: return shown(e.amount);
        case 3: return shown(e.date);
        case 4: return oneLine(shown(e.item));
        case 5: return oneLine(shown(e.remark));
        }
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // Only the first column can be ticked, in line with the column that data() and setData()
        // accept for the check state.
        if (index.column() == 0)
            f |= Qt::ItemIsUserCheckable;
        return f;
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::CheckStateRole || index.column() != 0)
            return false;
        const auto [t, i] = locate(index.row());
        // A partly checked state would count as not chosen.
        m_chosen[t][i] = value.toInt() == Qt::Checked;
        // The signal is what refreshes the summary; writing to m_chosen without it would leave the
        // counts and the import button stale.
        emit dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }

    void setChosen(int t, int i, bool chosen)
    {
        // The reverse of locate(): with 3 income entries, entry 1 of the expenses is row 3 + 1 =
        // 4. The index must lie within its table, as it is not checked here.
        const int row = t == 0 ? i : int(m_ledger.tables[0].entries.size()) + i;
        setData(this->index(row, 0), chosen ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }

    // One tick per entry, per table, in the ledger's order. Public because the dialog reads it
    // directly and hands it out through chosen().
    std::vector<bool> m_chosen[2];

private:
    std::pair<int, std::size_t> locate(int row) const
    {
        // Rows below the number of income entries belong to table 0, the rest to table 1. With 3
        // income entries, row 2 gives {0, 2} and row 4 gives {1, 1}.
        const std::size_t gain = m_ledger.tables[0].entries.size();
        return std::size_t(row) < gain ? std::pair{0, std::size_t(row)} : std::pair{1, std::size_t(row) - gain};
    }
    bool isDuplicate(int t, std::size_t i) const
    {
        return i < m_duplicates.tables[t].size() && m_duplicates.tables[t][i];
    }

    // Both are references, not copies, so the ledger passed to the dialog has to outlive this
    // model and must not have entries added or removed meanwhile.
    const JetLedger &m_ledger;
    const JetImport::Duplicates &m_duplicates;
};

JetImportDialog::JetImportDialog(const JetLedger &ledger, const JetImport::Duplicates &duplicates, QWidget *parent)
    : QDialog(parent), m_ledger(ledger), m_duplicates(duplicates)
{
    setObjectName(QStringLiteral("JetImportDialog"));
    setWindowTitle(QStringLiteral("导入旧账本"));
    resize(820, 600);

    auto *layout = new QVBoxLayout(this);
    auto *file = new QLabel(this);
    file->setObjectName(QStringLiteral("fileLabel"));
    // Plain text, so that a path with characters such as "<" is not taken for markup.
    file->setTextFormat(Qt::PlainText);
    file->setWordWrap(true);
    file->setText(QStringLiteral("文件：%1（%2）").arg(QFileInfo(ledger.path).absoluteFilePath(), ledger.formatName));
    layout->addWidget(file);

    m_summary = new QTableWidget(2, 6, this);
    m_summary->setObjectName(QStringLiteral("summaryTable"));
    m_summary->setHorizontalHeaderLabels({QStringLiteral("表"), QStringLiteral("文件里的条数"),
                                          QStringLiteral("金额合计"), QStringLiteral("账本里已有（重复）"),
                                          QStringLiteral("将导入条数"), QStringLiteral("将导入金额合计")});
    m_summary->verticalHeader()->hide();
    m_summary->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_summary->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Room for the header and the two rows, with a few pixels for the frame, so that the entry
    // list below gets the rest of the height.
    m_summary->setMaximumHeight(m_summary->horizontalHeader()->sizeHint().height()
                                + 2 * m_summary->verticalHeader()->defaultSectionSize() + 6);
    layout->addWidget(m_summary);

    // Needs m_duplicates to be set already, since the model keeps a reference to the member.
    m_model = new JetEntryModel(ledger, m_duplicates, this);
    m_entries = new QTableView(this);
    m_entries->setObjectName(QStringLiteral("entryView"));
    m_entries->setModel(m_model);
    m_entries->horizontalHeader()->setStretchLastSection(true);
    // A fixed height from the font rather than one measured from each row's contents, which would
    // cost time on a long ledger.
    m_entries->verticalHeader()->setDefaultSectionSize(m_entries->fontMetrics().height() + 6);
    m_entries->setColumnWidth(0, 70);
    m_entries->setColumnWidth(1, 50);
    m_entries->setColumnWidth(2, 150);
    m_entries->setColumnWidth(3, 140);
    m_entries->setColumnWidth(4, 120);
    layout->addWidget(new QLabel(QStringLiteral("记录（打勾的导入；“重复”是账本里已有的）："), this));
    layout->addWidget(m_entries, 3);

    layout->addWidget(new QLabel(QStringLiteral("导入时的改动和说明："), this));
    m_changes = new QTableWidget(0, 5, this);
    m_changes->setObjectName(QStringLiteral("changeTable"));
    m_changes->setHorizontalHeaderLabels({QStringLiteral("位置"), QStringLiteral("列"), QStringLiteral("原值"),
                                          QStringLiteral("改为"), QStringLiteral("原因")});
    m_changes->verticalHeader()->hide();
    m_changes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_changes->horizontalHeader()->setStretchLastSection(true);
    // Takes the cells in header order: place, column, old value, new value, reason. A note fills
    // only the first and the last.
    auto addRow = [this](const QStringList &cells) {
        const int row = m_changes->rowCount();
        m_changes->insertRow(row);
        for (int c = 0; c < cells.size(); ++c)
            m_changes->setItem(row, c, new QTableWidgetItem(cells[c]));
    };
    for (const QString &note : ledger.notes)
        addRow({QStringLiteral("说明"), QString(), QString(), QString(), note});
    // An entry that is left out says so whatever its new value is; otherwise an empty new value is
    // spelled out, so that it does not look like a missing cell.
    for (const JetChange &c : ledger.changes)
        addRow({QStringLiteral("%1 第 %2 条").arg(QString::fromUtf8(TableTitles[c.table])).arg(c.row), c.column, c.from,
                c.leftOut ? QStringLiteral("（不导入）") : (c.to.isEmpty() ? QStringLiteral("（空）") : c.to),
                c.reason});
    // Tested after both loops, so the line saying that nothing was changed appears only when there
    // are neither notes nor changes.
    if (m_changes->rowCount() == 0)
        addRow({QString(), QString(), QString(), QString(), QStringLiteral("没有改动：每条记录都原样导入。")});
    layout->addWidget(m_changes, 1);

    auto *buttons = new QDialogButtonBox(this);
    m_importButton = buttons->addButton(QStringLiteral("导入"), QDialogButtonBox::AcceptRole);
    m_importButton->setObjectName(QStringLiteral("importButton"));
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(m_model, &QAbstractItemModel::dataChanged, this, &JetImportDialog::updateSummary);
    // The model sends no signal while it sets its first ticks, so the first count has to be asked
    // for.
    updateSummary();
}

JetImportDialog::~JetImportDialog() = default;

// Refers to the model's own two vectors, not a copy: it follows later ticks and is valid only
// while the dialog lives. Each vector has one element per entry of its table.
const std::vector<bool> (&JetImportDialog::chosen() const)[2] { return m_model->m_chosen; }

void JetImportDialog::setChosen(int table, int index, bool chosen) { m_model->setChosen(table, index, chosen); }

// Counts both tables from the start on each change, so there is no running total that could drift
// from the ticks.
void JetImportDialog::updateSummary()
{
    qint64 total = 0;
    for (int t = 0; t < 2; ++t) {
        const JetLedger::Table &table = m_ledger.tables[t];
        // Summed in 128 bits, which leaves headroom over a 64-bit total when many large amounts
        // are added.
        __int128 sum = 0;
        qint64 count = 0;
        for (std::size_t i = 0; i < table.entries.size(); ++i) {
            if (!m_model->m_chosen[t][i])
                continue;
            ++count;
            // An entry without an amount still counts as one to import but adds nothing to the
            // sum.
            if (table.entries[i].amount.isValid())
                sum += *Money::parse(table.entries[i].amount.toString());
        }
        total += count;
        // Counts the duplicates found, ticked or not. With 10 entries and 3 duplicates the table
        // first shows 3 and 7 to import; ticking one duplicate makes that 8 while the 3 stays.
        const qint64 duplicates = std::count(m_duplicates.tables[t].begin(), m_duplicates.tables[t].end(), true);
        // In the order of the headers set in the constructor. The file's own total comes from
        // sumUnits and does not depend on the ticks.
        const QStringList cells{QString::fromUtf8(TableTitles[t])
                                    + (table.found() ? QString() : QStringLiteral("（文件里没有）")),
                                QString::number(table.entries.size()),
                                sumText(table.sumUnits),
                                QString::number(duplicates),
                                QString::number(count),
                                sumText(sum)};
        for (int c = 0; c < cells.size(); ++c)
            m_summary->setItem(t, c, new QTableWidgetItem(cells[c]));
    }
    // Judged over both tables together: one ticked entry in either is enough.
    m_importButton->setEnabled(total > 0);
}
