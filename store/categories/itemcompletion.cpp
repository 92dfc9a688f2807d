/*
 * Searches one list held in order of use, so a walk from the front meets the most used items first
 * and no search has to sort; used() keeps that order by shifting a single item.
 */
#include "itemcompletion.h"

#include "pinyininitials.h"

#include <algorithm>

ItemCompletion::ItemCompletion(const QList<QPair<QString, qint64>> &use)
{
    m_items.reserve(use.size());
    for (const auto &[text, uses] : use)
        m_items.append({text, text.toCaseFolded(), PinyinInitials::of(text), uses});
}

QStringList ItemCompletion::matches(const QString &typed, int limit) const
{
    const QString folded = typed.trimmed().toCaseFolded();
    if (folded.isEmpty() || limit <= 0)
        return {};
    QStringList first, later;
    for (const Item &item : m_items) {
        if (item.folded.startsWith(folded) || item.initials.startsWith(folded)) {
            first << item.text;
            // Capped at the limit without ending the walk, since a match at the beginning of an
            // item further down still goes ahead of these.
            if (first.size() >= limit)
                break;
        } else if (later.size() < limit && (item.folded.contains(folded) || item.initials.contains(folded))) {
            later << item.text;
        }
    }
    first += later;
    if (first.size() > limit)
        first.resize(limit);
    return first;
}

void ItemCompletion::used(const QString &item)
{
    auto it = std::find_if(m_items.begin(), m_items.end(), [&](const Item &i) { return i.text == item; });
    if (it == m_items.end()) {
        m_items.append({item, item.toCaseFolded(), PinyinInitials::of(item), 1});
        it = m_items.end() - 1;
    } else {
        ++it->uses;
    }
    // Up past those used less often.
    while (it != m_items.begin() && (it - 1)->uses < it->uses) {
        // Equal counts do not swap: going from 3 to 4, an item passes the 3s and stops behind the
        // other 4s.
        std::iter_swap(it, it - 1);
        --it;
    }
}
