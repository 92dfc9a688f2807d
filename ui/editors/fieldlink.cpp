/*
 * Joins one control's field to the model shared by its data source. The row and field numbers are
 * looked up on each call and not kept, so they cannot go stale when the list changes. Without a
 * model, reads come back empty and writes are refused.
 */
#include "fieldlink.h"

#include "store/values/ledgererror.h"
#include "ui/common/datasetmodel.h"

FieldLink::FieldLink(DataSource *source, const QString &field, QObject *parent)
    : QObject(parent), m_source(source), m_field(field), m_model(DatasetModel::of(source))
{
    if (!m_model)
        return;
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { emit changed(true); });
    connect(m_model, &DatasetModel::currentRowChanged, this, [this] { emit changed(true); });
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &first, const QModelIndex &last) {
        // A change to rows 2 to 4 concerns the control when the current row is 3, not when it is 5
        // or -1.
        const int current = m_model->currentRow();
        if (current >= first.row() && current <= last.row())
            emit changed(false);
    });
    connect(m_model, &DatasetModel::stateChanged, this, [this](Dataset::State state) {
        // Entering Edit or Insert sends false, so the keystroke that started the edit stays in the
        // control's undo history.
        emit changed(state == Dataset::State::Browse || state == Dataset::State::Inactive);
    });
}

DataSource *FieldLink::source() const { return m_source; }

int FieldLink::fieldIndex() const { return m_model ? m_model->fieldIndex(m_field) : -1; }

QVariant FieldLink::value() const
{
    Dataset *dataset = m_model ? m_model->dataset() : nullptr;
    const int field = fieldIndex();
    if (!dataset || !dataset->isActive() || dataset->currentRow() < 0 || field < 0)
        return QVariant();
    const QVariant v = dataset->fieldValue(field);
    // A null that still carries a type becomes an invalid value, so callers have one case to test.
    return v.isNull() ? QVariant() : v;
}

QString FieldLink::text() const { return m_model ? m_model->text(m_model->currentRow(), fieldIndex()) : QString(); }

bool FieldLink::canWrite() const
{
    return m_model && fieldIndex() >= 0 && m_model->currentRow() >= 0 && m_model->canWrite();
}

bool FieldLink::isTyping() const
{
    const Dataset *dataset = m_model ? m_model->dataset() : nullptr;
    return dataset && (dataset->state() == Dataset::State::Edit || dataset->state() == Dataset::State::Insert);
}

void FieldLink::startEdit()
{
    // canWrite() comes first, so the source is not asked to edit without a current row.
    if (!canWrite() || !m_source->startEdit())
        throw LedgerError(LedgerError::Kind::State, QStringLiteral("请先点击“添加”再输入新记录。"));
}

void FieldLink::write(const QString &text)
{
    startEdit();
    m_model->writeText(m_model->currentRow(), fieldIndex(), text);
}
