/*
 * Composes the sentence for a message id: its source text is looked up, translated through Qt, and
 * its markers are filled by fill(). Message::text() and LedgerMessages::text() share this path.
 */
#include "message.h"

#include "messagetexts.h"

#include <QCoreApplication>

#include <map>

namespace {

// QString::arg's own rule for several arguments at once: the markers %1 to
// %99 that occur, lowest number first, take the arguments in order.
QString fill(const QString &pattern, const QStringList &arguments)
{
    if (arguments.isEmpty())
        return pattern;
    std::map<int, qsizetype> argumentOf; // marker number -> argument
    for (qsizetype i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != u'%' || !pattern[i + 1].isDigit())
            continue;
        // Two digits are taken when present, so %10 is marker 10 and not %1 followed by a 0.
        int n = pattern[i + 1].digitValue();
        if (i + 2 < pattern.size() && pattern[i + 2].isDigit())
            n = n * 10 + pattern[i + 2].digitValue();
        // %0 is no marker. A repeated number keeps its single entry, so each occurrence gets the
        // same argument.
        if (n > 0)
            argumentOf.emplace(n, 0);
    }
    qsizetype next = 0;
    // The map runs in number order: "%3 %1" with a, b becomes "b a".
    for (auto &[number, argument] : argumentOf)
        argument = next++;
    QString out;
    out.reserve(pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1].isDigit()) {
            int n = pattern[i + 1].digitValue();
            qsizetype length = 2;
            if (i + 2 < pattern.size() && pattern[i + 2].isDigit()) {
                n = n * 10 + pattern[i + 2].digitValue();
                length = 3;
            }
            const auto found = argumentOf.find(n);
            // Markers left without an argument are copied as they stand.
            if (found != argumentOf.end() && found->second < arguments.size()) {
                out += arguments[found->second];
                i += length - 1;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

} // namespace

QString Message::text() const { return LedgerMessages::text(id, arguments); }

namespace LedgerMessages {

QString text(MessageId id, const QStringList &arguments)
{
    const char *source = MessageTexts::source(id);
    // Without a source text the arguments alone are shown, so the data is not lost.
    if (!source || !*source)
        return arguments.join(u' ');
    return fill(QCoreApplication::translate(MessageTexts::Context, source), arguments);
}

} // namespace LedgerMessages
