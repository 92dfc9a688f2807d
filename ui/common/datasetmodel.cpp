/*
 * Mirrors the dataset of a data source as a flat Qt table. attach() wires the dataset's signals to
 * the model, onReset() and the row handlers keep the cached shape, and reads are checked against
 * that shape. writeText() sends a change to the dataset, and the views hear of it only through the
 * dataset's signals.
 */
#include "datasetmodel.h"

#include "errorreport.h"
#include "store/values/ledgererror.h"

DatasetModel *DatasetModel::of(DataSource *source)
{
    if (!source)
        return nullptr;
    // The source's direct children serve as the registry: the constructor makes the source the
    // parent, and that is what lets the next call find this model.
    if (auto *model = source->findChild<DatasetModel *>(QString(), Qt::FindDirectChildrenOnly))
        return model;
    return new DatasetModel(source);
}

DatasetModel::DatasetModel(DataSource *source) : QAbstractTableModel(source), m_source(source)
{
    connect(source, &DataSource::datasetChanged, this, &DatasetModel::attach);
    // The signal tells only of later changes, so the dataset already there is attached by hand.
    attach(source->dataset());
}

void DatasetModel::attach(Dataset *dataset)
{
    // Without this the old dataset's row signals would go on changing counts that now describe the
    // new one.
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    if (dataset) {
        connect(dataset, &Dataset::reset, this, &DatasetModel::onReset);
        // Qt clears QPointers before destroyed() is sent, so onReset() finds no dataset and the
        // model becomes 0 by 0.
        connect(dataset, &QObject::destroyed, this, &DatasetModel::onReset);
        connect(dataset, &Dataset::rowInserted, this, [this](int row) {
            beginInsertRows(QModelIndex(), row, row);
            ++m_rows;
            endInsertRows();
        });
        connect(dataset, &Dataset::rowRemoved, this, [this](int row) {
            beginRemoveRows(QModelIndex(), row, row);
            --m_rows;
            endRemoveRows();
        });
        connect(dataset, &Dataset::rowChanged, this, [this](int row) {
            // Without columns the last index would have column -1; with 4 columns the range is 0
            // to 3.
            if (row >= 0 && row < m_rows && m_columns > 0)
                emit dataChanged(createIndex(row, 0), createIndex(row, m_columns - 1));
        });
        connect(dataset, &Dataset::currentChanged, this, &DatasetModel::currentRowChanged);
        connect(dataset, &Dataset::stateChanged, this, &DatasetModel::stateChanged);
    }
    emit datasetAttached(dataset);
    onReset();
}

void DatasetModel::onReset()
{
    beginResetModel();
    const bool active = m_dataset && m_dataset->isActive();
    m_rows = active ? m_dataset->recordCount() : 0;
    m_columns = active ? m_dataset->fieldCount() : 0;
    // Cached with the shape: flags() gives the same answer until the next reset.
    m_canModify = active && m_dataset->canModify();
    endResetModel();
}

int DatasetModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

int DatasetModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_columns; }

QString DatasetModel::text(int row, int field) const
{
    if (!m_dataset || row < 0 || row >= m_rows || field < 0 || field >= m_columns)
        return QString();
    return m_dataset->text(row, field);
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    // An index of a proxy laid over this model may number its rows differently, so it is refused.
    if (!index.isValid() || index.model() != this)
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return text(index.row(), index.column());
    return QVariant();
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns)
        return m_dataset->fieldName(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    return m_canModify ? flags | Qt::ItemIsEditable : flags;
}

void DatasetModel::writeText(int row, int field, const QString &text, Unchanged unchanged)
{
    if (!m_dataset || !m_source || row < 0 || row >= m_rows || field < 0 || field >= m_columns)
        throw LedgerError(LedgerError::Kind::State, QStringLiteral("请先选择一条记录再修改。"));
    if (m_dataset->currentRow() != row) {
        // A new entry nobody typed into goes on this move, and the rows
        // below it move up by one: the row is the current one after it.
        m_dataset->setCurrentRow(row);
        // With an untouched new entry at row 2 and a target of 5, the entry goes and the target is
        // now row 4.
        row = m_dataset->currentRow();
    }
    // Returning before startEdit() keeps a mere walk through the cells from opening an edit; the
    // move to the row stays.
    if (unchanged == Unchanged::Skip && text == m_dataset->text(row, field))
        return;
    if (!m_source->startEdit())
        throw LedgerError(LedgerError::Kind::State, QStringLiteral("请先点击“添加”再输入新记录。"));
    // setFieldText() takes no row and writes to the current one, hence the move above.
    m_dataset->setFieldText(field, text);
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.model() != this)
        return false;
    return ErrorReport::guard([&] { writeText(index.row(), index.column(), value.toString(), Unchanged::Skip); });
}
