/*
 * Keeps named search forms as rows of the table saved_search, their amounts and dates as typed
 * text rather than parsed values. part() declares the table so that the schema upgrade can create
 * it; list(), save() and forget() query it directly and need it to exist already. An unset
 * condition is stored as NULL and comes back as an empty text or as SearchKind::Both.
 */
#include "savedsearches.h"

#include "store/schema/schemapart.h"
#include "store/sqlite/ledgerbackend.h"
#include "store/sqlite/storeinternal.h"

#include <QtGlobal>

namespace {

// Text of blanks only becomes NULL; other text is kept as typed, including blanks around it.
QVariant orNull(const QString &text) { return text.trimmed().isEmpty() ? QVariant() : QVariant(text); }

// Both gives an empty text, which orNull() turns into NULL in save().
QString kindText(SearchKind kind)
{
    return kind == SearchKind::Income    ? QStringLiteral("income")
           : kind == SearchKind::Expense ? QStringLiteral("expense")
                                         : QString();
}

} // namespace

namespace SavedSearches {

// LedgerSchema keeps pointers to the parts it is given, so this one is static and lives until the
// program ends.
const SchemaPart &part()
{
    static const SchemaPart searches{
        "searches", QT_TRANSLATE_NOOP("LedgerSchema", "保存的搜索"), 1, [](LedgerBackend &backend, int from) {
            // CREATE TABLE would fail on an existing table, so it runs only for a ledger at
            // version 0.
            if (from < 1)
                backend.run(QStringLiteral("CREATE TABLE saved_search (id INTEGER PRIMARY KEY, name TEXT NOT "
                                           "NULL UNIQUE, text TEXT, amount_from TEXT, amount_to TEXT, "
                                           "date_from TEXT, date_to TEXT, kind TEXT)"));
        }};
    return searches;
}

std::vector<Saved> list(LedgerConnection &connection)
{
    const LedgerBackend::Rows rows =
        StoreInternal::backend(connection)
            .run(QStringLiteral("SELECT name, text, amount_from, amount_to, date_from, date_to, kind FROM saved_search "
                                "ORDER BY name, id"));
    std::vector<Saved> saved;
    saved.reserve(rows.size());
    for (const std::vector<QVariant> &row : rows) {
        Saved s;
        // The indices follow the column order of the SELECT above; change both together.
        s.name = row[0].toString();
        s.form.text = row[1].toString();
        s.form.amountFrom = row[2].toString();
        s.form.amountTo = row[3].toString();
        s.form.dateFrom = row[4].toString();
        s.form.dateTo = row[5].toString();
        const QString kind = row[6].toString();
        s.form.kind = kind == QLatin1String("income")    ? SearchKind::Income
                      : kind == QLatin1String("expense") ? SearchKind::Expense
                                                         : SearchKind::Both;
        saved.push_back(std::move(s));
    }
    return saved;
}

void save(LedgerConnection &connection, const QString &name, const SearchForm &form)
{
    LedgerBackend &backend = StoreInternal::backend(connection);
    LedgerBackend::Transaction transaction(backend);
    // The name is UNIQUE, so the old row must go before the insert. The shared transaction keeps
    // the old search if the insert fails.
    backend.run(QStringLiteral("DELETE FROM saved_search WHERE name = ?"), {name.trimmed()});
    backend.run(QStringLiteral("INSERT INTO saved_search (name, text, amount_from, amount_to, date_from, date_to, "
                               "kind) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {name.trimmed(), form.text.isEmpty() ? QVariant() : QVariant(form.text), orNull(form.amountFrom),
                 orNull(form.amountTo), orNull(form.dateFrom), orNull(form.dateTo), orNull(kindText(form.kind))});
    transaction.commit();
}

// The name is compared exactly, without trimming, so pass it as list() returned it.
void forget(LedgerConnection &connection, const QString &name)
{
    LedgerBackend &backend = StoreInternal::backend(connection);
    LedgerBackend::Transaction transaction(backend);
    backend.run(QStringLiteral("DELETE FROM saved_search WHERE name = ?"), {name});
    transaction.commit();
}

} // namespace SavedSearches
