/*
 * Keeps the import rules in their table and picks the rule that applies to an imported row. list()
 * reads them in order of position, and firstMatch() walks such a list and stops at the first hit,
 * so position decides between rules that both match. add(), remove() and move() each do their
 * reading and writing in one transaction, label the history step and commit at the end. The enum
 * values are stored as short texts, written through fieldKey() and matchKey() and read back in
 * list().
 */
#include "importrules.h"

#include "ownrows.h"

#include "store/sqlite/ledgerbackend.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/ledgerhistory.h"
#include "store/sqlite/storeinternal.h"
#include "store/values/ledgererror.h"

#include <algorithm>

namespace {

const QString Table = QStringLiteral("import_rule");
// list() names the same columns in its own SELECT and reads them by index, so a new column has to
// go into both.
const QStringList Columns{QStringLiteral("id"),      QStringLiteral("field"), QStringLiteral("match"),
                          QStringLiteral("pattern"), QStringLiteral("item"),  QStringLiteral("position")};

// These texts are what the table holds. list() recognises "goods" and "category" and takes
// anything else as Counterparty, so a text changed here alone would make saved rules look at the
// wrong column.
const char *fieldKey(ImportRule::Field f)
{
    switch (f) {
    case ImportRule::Field::Counterparty: return "counterparty";
    case ImportRule::Field::Goods: return "goods";
    case ImportRule::Field::Category: return "category";
    }
    return "counterparty";
}

// Read back in list() in the same way: "equals" and "begins" are recognised, any other text means
// Contains.
const char *matchKey(ImportRule::Match m)
{
    switch (m) {
    case ImportRule::Match::Contains: return "contains";
    case ImportRule::Match::Equals: return "equals";
    case ImportRule::Match::BeginsWith: return "begins";
    }
    return "contains";
}

QVariantMap keyOf(qint64 id) { return {{QStringLiteral("id"), qlonglong(id)}}; }

} // namespace

QString ImportRule::fieldName(Field field)
{
    switch (field) {
    case Field::Counterparty: return QStringLiteral("交易对方");
    case Field::Goods: return QStringLiteral("商品");
    case Field::Category: return QStringLiteral("交易分类");
    }
    return {};
}

QString ImportRule::matchName(Match match)
{
    switch (match) {
    case Match::Contains: return QStringLiteral("包含");
    case Match::Equals: return QStringLiteral("等于");
    case Match::BeginsWith: return QStringLiteral("开头是");
    }
    return {};
}

// The arg() with several arguments fills all places in one pass, so a pattern that itself holds
// "%1" is shown as it is.
QString ImportRule::description() const
{
    return QStringLiteral("%1%2“%3” → %4").arg(fieldName(field), matchName(match), pattern, item);
}

// Upper and lower case are the same here: "abc" with BeginsWith matches "ABC Store". The text is
// not trimmed, so Equals fails on a trailing blank.
bool ImportRule::matches(const QString &text) const
{
    switch (match) {
    case Match::Contains: return text.contains(pattern, Qt::CaseInsensitive);
    case Match::Equals: return text.compare(pattern, Qt::CaseInsensitive) == 0;
    case Match::BeginsWith: return text.startsWith(pattern, Qt::CaseInsensitive);
    }
    return false;
}

const QString &RuleSubject::text(ImportRule::Field field) const
{
    switch (field) {
    case ImportRule::Field::Goods: return goods;
    case ImportRule::Field::Category: return category;
    case ImportRule::Field::Counterparty: break;
    }
    return counterparty;
}

ImportRules::ImportRules(LedgerConnection &connection) : m_connection(connection) {}

QList<ImportRule> ImportRules::list() const
{
    const LedgerBackend::Rows rows =
        StoreInternal::backend(m_connection)
            .run(QStringLiteral("SELECT id, field, match, pattern, item, position FROM import_rule "
                                "ORDER BY position, id"));
    // The id breaks ties between equal positions, so the order is the same at every read.
    QList<ImportRule> rules;
    for (const auto &r : rows) {
        ImportRule rule;
        rule.id = r[0].toLongLong();
        const QString field = r[1].toString(), match = r[2].toString();
        rule.field = field == QLatin1String("goods")      ? ImportRule::Field::Goods
                     : field == QLatin1String("category") ? ImportRule::Field::Category
                                                          : ImportRule::Field::Counterparty;
        rule.match = match == QLatin1String("equals")   ? ImportRule::Match::Equals
                     : match == QLatin1String("begins") ? ImportRule::Match::BeginsWith
                                                        : ImportRule::Match::Contains;
        rule.pattern = r[3].toString();
        rule.item = r[4].toString();
        rule.position = r[5].toLongLong();
        // A rule the shell left without a pattern would match every row.
        if (!rule.pattern.isEmpty() && !rule.item.isEmpty())
            rules << rule;
    }
    return rules;
}

qint64 ImportRules::add(ImportRule rule)
{
    // Trimmed before the checks, so a text of blanks alone is refused as empty and outer blanks do
    // not count towards MaxLength.
    rule.pattern = rule.pattern.trimmed();
    rule.item = rule.item.trimmed();
    auto refuse = [](const QString &why) { return LedgerError(LedgerError::Kind::BadValue, why); };
    if (rule.pattern.isEmpty())
        throw refuse(QStringLiteral("规则要看的文字不能为空：空的规则会套用到每一行。"));
    if (rule.item.isEmpty())
        throw refuse(QStringLiteral("规则要记成的项目不能为空。"));
    if (rule.pattern.size() > MaxLength || rule.item.size() > MaxLength)
        throw refuse(QStringLiteral("规则的文字最多 %1 个字。").arg(MaxLength));
    OwnRows rows(m_connection);
    LedgerBackend::Transaction transaction(rows.backend());
    // One past the highest position, so a new rule is tried last; in an empty table coalesce gives
    // 0 and the rule gets 1.
    const QVariant position =
        rows.backend().run(QStringLiteral("SELECT coalesce(max(position), 0) + 1 FROM import_rule")).front().front();
    m_connection.history()->labelStep(QStringLiteral("添加规则：%1").arg(rule.description()));
    rule.id = rows.insertWithNewId(Table, Columns,
                                   {{QStringLiteral("field"), QString::fromLatin1(fieldKey(rule.field))},
                                    {QStringLiteral("match"), QString::fromLatin1(matchKey(rule.match))},
                                    {QStringLiteral("pattern"), rule.pattern},
                                    {QStringLiteral("item"), rule.item},
                                    {QStringLiteral("position"), position}});
    transaction.commit();
    return rule.id;
}

void ImportRules::remove(qint64 id)
{
    OwnRows rows(m_connection);
    LedgerBackend::Transaction transaction(rows.backend());
    // The label needs the rule's text, so it is read before the row goes. A rule that list()
    // leaves out gets no label here, yet its row is still removed.
    for (const ImportRule &r : list())
        if (r.id == id)
            m_connection.history()->labelStep(QStringLiteral("删除规则：%1").arg(r.description()));
    rows.remove(Table, Columns, keyOf(id));
    transaction.commit();
}

void ImportRules::move(qint64 id, int index)
{
    OwnRows rows(m_connection);
    LedgerBackend::Transaction transaction(rows.backend());
    QList<ImportRule> rules = list();
    const auto it = std::find_if(rules.begin(), rules.end(), [&](const ImportRule &r) { return r.id == id; });
    // An unknown id leaves before anything is labelled or written.
    if (it == rules.end())
        return;
    // Copied first, since erase() invalidates the iterator.
    const ImportRule moved = *it;
    rules.erase(it);
    // The index counts places in the list without the moved rule: in A, B, C, moving A to 1 leaves
    // B, C and gives B, A, C. The clamp turns a negative index into 0 and one past the end into
    // the last place.
    rules.insert(std::clamp(index, 0, int(rules.size())), moved);
    m_connection.history()->labelStep(QStringLiteral("调整规则的顺序"));
    // Numbers the listed rules from 1, closing gaps left by remove(), and writes only rows whose
    // position changes. With A, B, C at 1, 2, 3 and A moved to 1, B becomes 1 and A becomes 2,
    // while C is not touched.
    for (int i = 0; i < rules.size(); ++i)
        if (rules[i].position != i + 1)
            rows.write(Table, Columns, keyOf(rules[i].id),
                       QStringLiteral("UPDATE import_rule SET position = ? WHERE id = ?"),
                       {qlonglong(i + 1), qlonglong(rules[i].id)});
    transaction.commit();
}

// The result points into `rules`, so the caller's list must outlive it and stay unchanged while it
// is used; null means that no rule matches.
const ImportRule *ImportRules::firstMatch(const QList<ImportRule> &rules, const RuleSubject &row)
{
    for (const ImportRule &rule : rules)
        if (rule.matches(row.text(rule.field)))
            return &rule;
    return nullptr;
}

// A field can go by several column headings, so each one gives a list of accepted names.
QStringList ImportRules::headersOf(ImportRule::Field field)
{
    switch (field) {
    case ImportRule::Field::Counterparty: return {QStringLiteral("交易对方"), QStringLiteral("对方")};
    case ImportRule::Field::Goods:
        return {QStringLiteral("商品说明"), QStringLiteral("商品"), QStringLiteral("商品名称")};
    case ImportRule::Field::Category:
        return {QStringLiteral("交易分类"), QStringLiteral("交易类型"), QStringLiteral("分类")};
    }
    return {};
}
