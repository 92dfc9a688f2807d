#include "fieldlink.h"

#include "dataset.h"
#include "datasource.h"
#include "ledgererror.h"

FieldLink::FieldLink(DataSource *source, const QString &field, QObject *parent)
    : QObject(parent), m_source(source), m_field(field)
{
    connect(source, &DataSource::datasetChanged, this, [this](Dataset *dataset) {
        attach(dataset);
        emit changed(true);
    });
    attach(source->dataset());
}

DataSource *FieldLink::source() const { return m_source; }

void FieldLink::attach(Dataset *dataset)
{
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    if (!dataset)
        return;
    connect(dataset, &Dataset::reset, this, [this] { emit changed(true); });
    connect(dataset, &Dataset::currentChanged, this, [this] { emit changed(true); });
    connect(dataset, &Dataset::rowChanged, this, [this](int row) {
        if (m_dataset && row == m_dataset->currentRow())
            emit changed(false);
    });
    connect(dataset, &Dataset::stateChanged, this, [this](Dataset::State state) {
        emit changed(state == Dataset::State::Browse || state == Dataset::State::Inactive);
    });
}

QVariant FieldLink::value() const
{
    if (!m_dataset || !m_dataset->isActive() || m_dataset->currentRow() < 0)
        return QVariant();
    const int index = m_dataset->fieldIndex(m_field);
    if (index < 0)
        return QVariant();
    const QVariant v = m_dataset->fieldValue(index);
    return v.isNull() ? QVariant() : v;
}

QString FieldLink::text() const
{
    if (!m_dataset || !m_dataset->isActive() || m_dataset->currentRow() < 0)
        return QString();
    return m_dataset->text(m_dataset->currentRow(), m_dataset->fieldIndex(m_field));
}

bool FieldLink::canWrite() const
{
    return m_source && m_dataset && m_dataset->fieldIndex(m_field) >= 0 && m_dataset->currentRow() >= 0
           && m_source->canWrite();
}

void FieldLink::startEdit()
{
    if (!canWrite() || !m_source->startEdit())
        throw LedgerError(LedgerError::Kind::State, QStringLiteral("请先点击“添加”再输入新记录。"));
}

void FieldLink::write(const QString &text)
{
    startEdit();
    m_source->setFieldText(m_field, text);
}
