/*
 * Holds one import plan, serves its rows to a table view and writes the user's edits straight back
 * into that plan. A new plan and a new rule list both end in applyRules(), which sets items and
 * fills m_ruleOf, a list parallel to the plan's rows, so that data() can name the rule behind an
 * item. Single edits come in through setData() and bulk ticks through setTicked(), and both report
 * by signals what they changed. Edits, ticks and rules alike pass over a row whose canTick() is
 * false.
 */
#include "importpreviewmodel.h"

#include "store/transfer/importwriter.h"

#include <QBrush>
#include <QPalette>

ImportPreviewModel::ImportPreviewModel(QObject *parent) : QAbstractTableModel(parent) {}

void ImportPreviewModel::setPlan(ImportPlan plan)
{
    // The rules are applied inside the reset, so that a view reading the model after
    // endResetModel() finds items and m_ruleOf already fitted to the new rows.
    beginResetModel();
    m_plan = std::move(plan);
    applyRules();
    endResetModel();
}

int ImportPreviewModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so a valid parent must report no rows; the plan's size
    // belongs to the root only.
    return parent.isValid() ? 0 : int(m_plan.rows.size());
}

int ImportPreviewModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ImportPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Line: return QStringLiteral("行");
    case Where: return QStringLiteral("去向");
    case Amount: return QStringLiteral("金额");
    case Date: return QStringLiteral("日期");
    case Item: return QStringLiteral("项目");
    case Remark: return QStringLiteral("备注");
    case Reason: return QStringLiteral("说明");
    }
    return {};
}

QVariant ImportPreviewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ImportRow &r = m_plan.rows[std::size_t(index.row())];
    // The amount cell of such a row stays empty, so that units is not shown as though it had been
    // read from the file.
    const bool readable = r.leftOut != LeftOut::Unreadable && r.leftOut != LeftOut::NotAnEntry;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Line: return r.line;
        case Where: return ImportText::whereItGoes(r);
        case Amount: return readable ? ImportWriter::yuan(r.units) : QString();
        case Date: return r.date.isValid() ? r.date.toString(Qt::ISODate) : QString();
        case Item: return r.item;
        case Remark: {
            // Only this copy gets the visible mark for a line break; the plan keeps the remark
            // with its real breaks.
            QString remark = r.remark;
            remark.replace(QLatin1Char('\n'), QStringLiteral(" ⏎ "));
            return remark;
        }
        case Reason:
            // The rule is named after the row's own reason: a row with the reason X reads
            // "X；按规则：…", a row without one just "按规则：…".
            if (const ImportRule *rule = ruleOf(index.row()))
                return r.reason.isEmpty() ? tr("按规则：%1").arg(rule->description())
                                          : r.reason + tr("；按规则：%1").arg(rule->description());
            return r.reason;
        }
        return {};
    case Qt::EditRole: return index.column() == Where ? ImportText::whereItGoes(r) : data(index, Qt::DisplayRole);
    case TransferOfferedRole: return r.transferOffered;
    case Qt::ToolTipRole:
        return index.column() == Remark || index.column() == Reason ? data(index, Qt::DisplayRole) : QVariant();
    case Qt::CheckStateRole:
        // An invalid value makes the view draw no check box at all, which is how rows that cannot
        // be ticked look different from unticked ones.
        return index.column() == Where && r.canTick() ? QVariant(r.ticked ? Qt::Checked : Qt::Unchecked) : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == Amount || index.column() == Line ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                                  : QVariant();
    case Qt::ForegroundRole:
        // The order of these tests matters. An unticked row is grey in every column, whatever its
        // kind, and a transfer is tested before the kind because such a row still carries one.
        if (!r.ticked)
            return QBrush(QPalette().color(QPalette::Disabled, QPalette::Text));
        if (index.column() == Where && r.asTransfer)
            return QBrush(QColor(0, 70, 160));
        if (index.column() == Where)
            return QBrush(r.kind == EntryKind::Income ? QColor(0, 120, 0) : QColor(170, 0, 0));
        return {};
    }
    return {};
}

Qt::ItemFlags ImportPreviewModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == Where && m_plan.rows[std::size_t(index.row())].canTick())
        f |= Qt::ItemIsUserCheckable | Qt::ItemIsEditable;
    if (index.isValid() && index.column() == Item && m_plan.rows[std::size_t(index.row())].canTick())
        f |= Qt::ItemIsEditable;
    return f;
}

bool ImportPreviewModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (index.isValid() && index.column() == Item && role == Qt::EditRole
        && m_plan.rows[std::size_t(index.row())].canTick()) {
        ImportRow &r = m_plan.rows[std::size_t(index.row())];
        const QString item = value.toString().trimmed();
        // The comparison is made after trimming, so "外卖 " typed over "外卖" counts as unchanged: the
        // rule stays credited with the item and no edit is reported.
        if (item == r.item)
            return false;
        r.item = item;
        // Typed by the user: no rule gave it.
        if (std::size_t(index.row()) < m_ruleOf.size())
            m_ruleOf[std::size_t(index.row())] = -1;
        // The range reaches to Reason because dropping the rule also changes the text shown there.
        emit dataChanged(index.siblingAtColumn(Item), index.siblingAtColumn(Reason));
        emit itemEdited(index.row(), item);
        return true;
    }
    if (!index.isValid() || index.column() != Where)
        return false;
    ImportRow &r = m_plan.rows[std::size_t(index.row())];
    if (!r.canTick())
        return false;
    if (role == Qt::CheckStateRole) {
        // Kind and asTransfer are left alone, so a row unticked and ticked again goes back to
        // where it went before.
        r.ticked = value.toInt() == Qt::Checked;
    } else if (role == Qt::EditRole) {
        const QString v = value.toString();
        if (v == ImportText::kindName(EntryKind::Income)) {
            r.kind = EntryKind::Income;
            r.ticked = true;
            r.asTransfer = false;
        } else if (v == ImportText::kindName(EntryKind::Expense)) {
            r.kind = EntryKind::Expense;
            r.ticked = true;
            r.asTransfer = false;
        } else if (v == QStringLiteral("转账") && r.transferOffered) {
            r.ticked = true;
            r.asTransfer = true;
        } else {
            // Any other text leaves the row out: "不导入", but also "转账" on a row for which no
            // transfer was offered.
            r.ticked = false;
        }
    } else {
        return false;
    }
    // The whole row is announced, since the tick decides the text colour of every column and not
    // just of this one.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), ColumnCount - 1));
    emit ticksChanged();
    return true;
}

void ImportPreviewModel::setTicked(const QList<int> &rows, bool ticked)
{
    bool any = false;
    for (int row : rows) {
        if (row < 0 || row >= rowCount())
            continue;
        ImportRow &r = m_plan.rows[std::size_t(row)];
        // Rows already in the wanted state do not count as changed, so a call that alters nothing
        // emits no signal.
        if (!r.canTick() || r.ticked == ticked)
            continue;
        r.ticked = ticked;
        any = true;
    }
    if (!any)
        return;
    // The changed rows need not be adjacent, so one range over the whole table covers them. At
    // least one row changed, so the last row's index is valid.
    emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    emit ticksChanged();
}

void ImportPreviewModel::setRules(QList<ImportRule> rules)
{
    // m_ruleOf holds positions in m_rules, so it has to be rebuilt as soon as the list is
    // replaced.
    m_rules = std::move(rules);
    applyRules();
    if (rowCount() > 0)
        emit dataChanged(index(0, Item), index(rowCount() - 1, Reason));
}

void ImportPreviewModel::applyRules()
{
    // Done before the early return below, so that the list has one element per row even without
    // rules and no position in a former rule list survives.
    m_ruleOf.assign(m_plan.rows.size(), -1);
    // The order here is the order of m_columns, and subjectOf() relies on it.
    const ImportRule::Field fields[3] = {ImportRule::Field::Counterparty, ImportRule::Field::Goods,
                                         ImportRule::Field::Category};
    for (int f = 0; f < 3; ++f) {
        m_columns[f] = -1;
        // The order of the names decides, not that of the file's columns: if the names were A, B
        // and the header B, C, A, the column found would be 2.
        for (const QString &name : ImportRules::headersOf(fields[f]))
            if (const int at = int(m_plan.header.indexOf(name)); at >= 0 && m_columns[f] < 0)
                m_columns[f] = at;
    }
    if (m_rules.isEmpty())
        return;
    for (std::size_t r = 0; r < m_plan.rows.size(); ++r) {
        ImportRow &row = m_plan.rows[r];
        if (!row.canTick())
            continue;
        if (const ImportRule *rule = ImportRules::firstMatch(m_rules, subjectOf(int(r)))) {
            row.item = rule->item;
            // The rule points into m_rules itself, so its distance from the start is its index: a
            // match on the third rule stores 2. A row without a match keeps its item and its -1.
            m_ruleOf[r] = int(rule - m_rules.constData());
        }
    }
}

RuleSubject ImportPreviewModel::subjectOf(int row) const
{
    RuleSubject subject;
    if (row < 0 || std::size_t(row) >= m_plan.rows.size())
        return subject;
    const SheetRow &cells = m_plan.rows[std::size_t(row)].cells;
    // A column of -1, for a heading the file does not have, gives an empty text.
    auto cell = [&](int column) { return column >= 0 ? cells.at(column).trimmed() : QString(); };
    subject.counterparty = cell(m_columns[0]);
    subject.goods = cell(m_columns[1]);
    subject.category = cell(m_columns[2]);
    return subject;
}

// The pointer leads into m_rules, so it must not be kept across a call of setRules().
const ImportRule *ImportPreviewModel::ruleOf(int row) const
{
    if (row < 0 || std::size_t(row) >= m_ruleOf.size() || m_ruleOf[std::size_t(row)] < 0)
        return nullptr;
    return &m_rules[m_ruleOf[std::size_t(row)]];
}
