/*
 * Sorts a value by its storage class before reading it. amount() and date() start from an empty
 * result and fill it once the value has proved readable, so an early return leaves it unreadable.
 * view() goes the other way, turning a Qt value into a cell that the same readers accept.
 */
#include "storedvalue.h"

#include "money.h"

#include <cstring>

namespace StoredValue {

Amount amount(const CellView &value)
{
    Amount a;
    switch (value.type) {
    case CellView::Null: a.null = true; break;
    case CellView::Integer: a.units = Money::fromInteger(value.integer()); break;
    case CellView::Real: a.units = Money::fromDouble(value.real()); break;
    case CellView::Text: a.units = Money::parseLenient(value.bytes); break;
    case CellView::Blob: break;
    }
    return a;
}

Date date(const CellView &value)
{
    Date d;
    if (value.type == CellView::Null) {
        d.null = true;
        return d;
    }
    if (value.type != CellView::Text)
        return d;
    const std::string_view p = value.bytes;
    // An empty text gives npos too, so "" is no date here, while amount() hands "" to its parser.
    if (p.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        d.null = true;
        return d;
    }
    const auto digit = [&](std::size_t i) { return i < p.size() && p[i] >= '0' && p[i] <= '9'; };
    std::size_t i = 0;
    int y = 0;
    for (; i < 4 && digit(i); ++i)
        y = y * 10 + (p[i] - '0');
    if (i != 4 || i >= p.size() || p[i] != '-')
        return d;
    ++i;
    int m = 0;
    const std::size_t first = i;
    for (; i < first + 2 && digit(i); ++i)
        m = m * 10 + (p[i] - '0');
    // A third month digit fails here: in "2024-123" the loop stops after 12 and meets '3' instead
    // of '-'. "2024-3" passes because the text ends there.
    if (i == first || m < 1 || m > 12 || (i < p.size() && p[i] != '-'))
        return d;
    d.year = y;
    d.month = m;
    return d;
}

std::string_view numberText(const CellView &value, QByteArray &scratch)
{
    if (value.type != CellView::Integer && value.type != CellView::Real)
        return {};
    scratch = value.toVariant().toString().toUtf8();
    return std::string_view(scratch.constData(), std::size_t(scratch.size()));
}

CellView view(const QVariant &value, Holder &holder)
{
    CellView v;
    if (!value.isValid() || value.isNull())
        return v;
    switch (value.typeId()) {
    // A number is held in the view itself, as a stored cell holds it.
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt: return CellView::ofInteger(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return CellView::ofReal(value.toDouble());
    case QMetaType::QByteArray:
        holder.bytes = value.toByteArray();
        v.type = CellView::Blob;
        break;
    default:
        holder.bytes = value.toString().toUtf8();
        v.type = CellView::Text;
        break;
    }
    // Taken once holder.bytes is final: the view points into that buffer, so filling the same
    // holder again can leave an earlier view dangling.
    v.bytes = std::string_view(holder.bytes.constData(), std::size_t(holder.bytes.size()));
    return v;
}

} // namespace StoredValue
