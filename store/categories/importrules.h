#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class LedgerConnection;

// A rule that gives an imported row its item (table import_rule): when the
// statement's column `field` of the row contains / equals / begins with
// `pattern`, the row's item is `item`. Rules are tried in their order; the
// first that matches wins.
struct ImportRule {
    enum class Field { Counterparty, Goods, Category };
    enum class Match { Contains, Equals, BeginsWith };
    qint64 id = 0;
    Field field = Field::Counterparty;
    Match match = Match::Contains;
    QString pattern;
    QString item;
    qint64 position = 0;

    // "交易对方", "商品", "交易分类".
    static QString fieldName(Field field);
    // "包含", "等于", "开头是".
    static QString matchName(Match match);
    // "交易对方包含“美团” → 外卖"
    QString description() const;
    bool matches(const QString &text) const;
};

// The texts of a statement row that rules look at, by field.
struct RuleSubject {
    QString counterparty;
    QString goods;
    QString category;
    const QString &text(ImportRule::Field field) const;
};

// The ledger's rules, read and changed on either back end (the part
// "categories"). Every change is one transaction and one step of the
// history. A rule with an empty pattern or item, or a pattern or item
// beyond 200 characters, is refused with LedgerError (BadValue) in
// Chinese. Throws LedgerError.
class ImportRules {
public:
    static constexpr int MaxLength = 200;

    explicit ImportRules(LedgerConnection &connection);

    QList<ImportRule> list() const;
    // Adds the rule at the end; returns its id.
    qint64 add(ImportRule rule);
    void remove(qint64 id);
    // Moves the rule to `index` in the order (clamped).
    void move(qint64 id, int index);

    // The first of `rules` (in order) that matches the row, or nothing.
    static const ImportRule *firstMatch(const QList<ImportRule> &rules, const RuleSubject &row);

    // The statement columns each field reads, by their header (the first
    // found): 交易对方 / 对方; 商品说明 / 商品 / 商品名称; 交易分类 / 交易类型 / 分类.
    static QStringList headersOf(ImportRule::Field field);

private:
    LedgerConnection &m_connection;
};
