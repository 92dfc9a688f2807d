/*
 * Cleans the texts of a sheet's cells before a row is built from them, then judges the built row.
 * The cleaning functions add what they take out to a counter of the caller, and settle() reads
 * that number from row.controlsRemoved, so it has to be filled in before settle() runs. The result
 * of settle() stays in the row itself, and note() later sums up those marks over the whole plan.
 */
#include "importedtext.h"
#include "store/messages/message.h"

#include <algorithm>

namespace ImportedText {

namespace {

bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || (u >= 0x7F && u <= 0x9F);
}

// The name of the first text of the row beyond the limit, and its length; empty when none.
QString tooLong(const ImportRow &row, int &length)
{
    // The order here decides which text is named when several are too long: item, then remark,
    // then order number. `length` is also written for a text that passes, so it means something
    // only when a name is returned.
    const std::pair<const QString *, MessageId> texts[] = {{&row.item, MessageId::ImportFieldItem},
                                                           {&row.remark, MessageId::ImportFieldRemark},
                                                           {&row.orderNo, MessageId::ImportFieldOrderNo}};
    for (const auto &[text, name] : texts) {
        // Cheap first: a text of fewer code units has fewer characters.
        if (text->size() > MaxLength && (length = characters(*text)) > MaxLength)
            return LedgerMessages::text(name);
    }
    return {};
}

QString shortened(const QString &text) { return text.size() > MaxLength ? text.left(40) + QStringLiteral("…") : text; }

} // namespace

// `removed` is added to and not reset, so one counter can run through all cells of a row; the
// caller sets it to zero first.
QString withoutControls(const QString &text, int *removed)
{
    const auto n = std::count_if(text.begin(), text.end(), isControl);
    if (n == 0)
        return text;
    QString out;
    out.reserve(text.size() - n);
    for (QChar c : text)
        if (!isControl(c))
            out += c;
    if (removed)
        *removed += int(n);
    return out;
}

SheetRow withoutControls(const SheetRow &row, int *removed)
{
    // Looks before it builds: the scan stops at the first control character, and a row without one
    // is returned as it is, with its blanks untrimmed.
    bool any = false;
    for (int i = 0; i < row.count() && !any; ++i) {
        const QString text = row.textAt(i);
        any = std::any_of(text.begin(), text.end(), isControl);
    }
    if (!any)
        return row;
    SheetBuilder builder;
    builder.beginRow(row.line());
    for (int i = 0; i < row.count(); ++i) {
        const int column = row.columnAt(i);
        builder.addCell(column, withoutControls(row.textAt(i), removed).trimmed(), row.isNumber(column));
    }
    const Sheet cleaned = builder.finish();
    return cleaned.empty() ? SheetRow() : cleaned[0];
}

int characters(const QString &text)
{
    // A character beyond U+FFFF takes two code units, a high and a low surrogate. Leaving out the
    // low ones counts it once: "a😀" has three units and gives 2.
    return int(text.size() - std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLowSurrogate(); }));
}

// Call it once per row: the sentence about removed characters is appended to the reason at each
// call. A refused row becomes Unreadable, so canTick() turns false and a second call would return
// at once.
void settle(ImportRow &row)
{
    if (!row.canTick())
        return;
    int length = 0;
    if (const QString name = tooLong(row, length); !name.isEmpty()) {
        row.leftOut = LeftOut::Unreadable;
        row.ticked = false;
        row.textTooLong = true;
        row.reason = LedgerMessages::text(MessageId::ImportTextTooLong,
                                          {name, QString::number(length), QString::number(MaxLength)});
        row.item = shortened(row.item);
        row.remark = shortened(row.remark);
        row.orderNo = shortened(row.orderNo);
        return;
    }
    if (row.controlsRemoved > 0) {
        const QString said =
            LedgerMessages::text(MessageId::ImportControlsRemoved, {QString::number(row.controlsRemoved)});
        row.reason = row.reason.isEmpty() ? said : row.reason + LedgerMessages::text(MessageId::ClauseSeparator) + said;
    }
}

QString note(const ImportPlan &plan)
{
    int cleaned = 0, refused = 0;
    for (const ImportRow &r : plan.rows) {
        // A refused row can no longer be ticked, so it counts as too long and not also as cleaned.
        refused += r.textTooLong;
        cleaned += r.controlsRemoved > 0 && r.canTick();
    }
    QString out;
    if (cleaned)
        out += LedgerMessages::text(MessageId::ImportNoteControls, {QString::number(cleaned)});
    if (refused)
        out +=
            LedgerMessages::text(MessageId::ImportNoteTooLong, {QString::number(refused), QString::number(MaxLength)});
    return out;
}

} // namespace ImportedText
