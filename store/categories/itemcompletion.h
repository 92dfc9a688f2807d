#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The items to offer while an item text is typed: every item text of the
// ledger's entries of one kind with how often it is used, and for each the
// initials of its pinyin (PinyinInitials). Built once from the ledger
// (Categories::itemUse()) and kept; a key press only searches the list in
// memory.
class ItemCompletion {
public:
    ItemCompletion() = default;
    // `use`: item texts with their counts, most used first.
    explicit ItemCompletion(const QList<QPair<QString, qint64>> &use);

    // Up to `limit` item texts that match `typed`, most used first: those
    // that begin with it (in text or in initials), then those that contain
    // it; case is ignored. Nothing for an empty text.
    QStringList matches(const QString &typed, int limit = 10) const;
    // Another use of the item (a post with it): it moves up.
    void used(const QString &item);
    qsizetype size() const { return m_items.size(); }

private:
    struct Item {
        QString text;
        QString folded; // case-folded text
        QString initials;
        qint64 uses = 0;
    };
    QList<Item> m_items; // most used first
};
