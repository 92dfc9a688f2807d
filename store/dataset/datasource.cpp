/*
 * Passes one dataset's fields to controls by column name and decides when a write may open an
 * edit. Writes go through startEdit(), which reuses an open edit or begins one under auto-edit;
 * reads go straight to the dataset. The dataset is held by a weak pointer, so reads and writes
 * first check that it is still there.
 */
#include "datasource.h"
#include "store/messages/message.h"

DataSource::DataSource(QObject *parent) : QObject(parent) {}

void DataSource::setDataset(Dataset *dataset)
{
    if (m_dataset == dataset)
        return;
    m_dataset = dataset;
    emit datasetChanged(dataset);
}

bool DataSource::canWrite() const
{
    if (!m_dataset || !m_dataset->canModify())
        return false;
    if (m_dataset->isEditing())
        return true;
    // A current row below 0 means none, so auto-edit has nothing to open.
    return m_autoEdit && m_dataset->currentRow() >= 0;
}

bool DataSource::startEdit()
{
    if (!m_dataset || !m_dataset->isActive())
        return false;
    if (m_dataset->isEditing())
        return true;
    if (!m_autoEdit || m_dataset->currentRow() < 0)
        return false;
    m_dataset->edit();
    return true;
}

namespace {

int requireField(Dataset *dataset, const QString &field)
{
    if (!dataset)
        throw LedgerError(LedgerError::Kind::State, Message{MessageId::SourceHasNoList});
    const int index = dataset->fieldIndex(field);
    if (index < 0)
        throw LedgerError(LedgerError::Kind::State, Message{MessageId::ListHasNoNamedColumn, {field}});
    return index;
}

} // namespace

void DataSource::setFieldValue(const QString &field, const QVariant &value)
{
    // Finding the column first means an unknown name throws before an edit has been started.
    const int index = requireField(m_dataset, field);
    if (!startEdit())
        throw LedgerError(LedgerError::Kind::State, Message{MessageId::AddBeforeTyping});
    m_dataset->setFieldValue(index, value);
}

QVariant DataSource::fieldValue(const QString &field) const
{
    if (!m_dataset)
        return QVariant();
    return m_dataset->fieldValue(m_dataset->fieldIndex(field));
}
