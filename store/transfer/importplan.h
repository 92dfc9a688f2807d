#pragma once

#include "sheet.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// What an import will do, row by row, before anything is written: built from
// a statement's sheet by StatementLayout, changed by the user in the
// preview, written by ImportWriter.

enum class EntryKind { Income, Expense };

// Why a row is left out unless the user ticks it.
enum class LeftOut {
    None,       // imported
    Neutral,    // 不计收支, "/", 零钱通 / 余额宝 moves: money moved between one's own accounts
    Refund,     // a refund, a fully refunded payment
    Closed,     // a closed, failed or cancelled transaction
    Duplicate,  // already in the ledger (same order number, or same entry)
    Unreadable, // amount, date or kind cannot be read: can never be imported
    NotAnEntry, // a sum row or a line of notes among the rows
};

// The source of a statement, as recorded with its order numbers.
enum class StatementSource { Alipay, WeChat, Generic };

struct ImportRow {
    int line = 0;                        // the row in the file, counting from 1
    EntryKind kind = EntryKind::Expense; // where the row goes when ticked
    bool ticked = false;
    LeftOut leftOut = LeftOut::None; // why it is not ticked by default
    QString reason;                  // shown beside the row; also notes a partial refund
    int controlsRemoved = 0;         // control characters taken out of its texts (ImportedText)
    bool textTooLong = false;        // refused for a text beyond ImportedText::MaxLength
    std::int64_t units = 0;          // the amount to store, in Money units
    std::int64_t paidUnits = 0;      // a payment before its refunds
    std::int64_t refundUnits = 0;    // refunds taken off paidUnits
    QDate date;
    QString item;
    QString remark;
    QString orderNo; // empty when the file has none
    // With the source and the order number, what tells this transaction
    // from another that shares its order number (anonymised exports and
    // some merchants repeat them): its time as the statement gives it
    // (ImportText::momentOf), its amount before refunds (paidUnits) and its
    // kind as the statement says it (`kind` is where the user sends it).
    QString occurred;
    EntryKind statedKind = EntryKind::Expense;
    SheetRow cells; // the row as read, for re-mapping item and remark
    // What its payment column says ("交通银行信用卡(7449)", "零钱"; empty
    // when it has none or "/"): the account the entry goes to.
    QString payment;
    // A move between two of the family's own accounts (充值, 提现, 零钱通
    // 转入/转出, 信用卡还款): the payment texts of the two ends, when the
    // statement tells them, else empty. ImportAccounts proposes such a row
    // as a transfer (asTransfer) when the ledger keeps accounts.
    QString transferFrom;
    QString transferTo;
    QString transferWhat;         // "信用卡还款", "零钱提现", ...
    bool asTransfer = false;      // ticked, it is written as a transfer, never as an entry
    bool transferOffered = false; // ImportAccounts proposed it: the preview offers 转账 for it

    bool canTick() const { return leftOut != LeftOut::Unreadable && leftOut != LeftOut::NotAnEntry; }
    // The same text for the same transaction of a source, in any statement
    // of it; empty for a row without an order number.
    QString transactionKey() const;
};

// Which columns make the item and the remark: the item is the first
// non-empty cell of itemColumns (of incomeItemColumns for income, when that
// is not empty: who paid says more about income than a category), the
// remark the distinct non-empty cells of remarkColumns joined by a blank
// ("/" counts as empty).
struct TextMapping {
    QList<int> itemColumns;
    QList<int> incomeItemColumns;
    QList<int> remarkColumns;
};

// How a CSV without a known layout is read.
struct ColumnMapping {
    enum class KindRule {
        KindColumn,        // a column says 收入 / 支出 (消费)
        PositiveIsIncome,  // the sign: negative amounts are expenses
        PositiveIsExpense, // the sign: negative amounts are income
        AllIncome,
        AllExpense,
    };
    int date = -1;
    int amount = -1;
    int item = -1;
    int remark = -1;
    int kind = -1;
    KindRule rule = KindRule::PositiveIsIncome;

    // The Chinese names of what is not set that the rule needs, for a refusal.
    QStringList missing() const;
};

struct ImportPlan {
    StatementSource source = StatementSource::Generic;
    int headerRow = -1; // index into the sheet
    QStringList header;
    QStringList notes;     // the lines above the header
    TextMapping text;      // statements: item and remark
    ColumnMapping columns; // generic files: every column
    std::vector<ImportRow> rows;
    // The accounts the payment texts stand for, as the family said
    // (AccountBook::paymentAccounts): filled before the write.
    QHash<QString, qint64> paymentAccounts;

    // The name of the source for the user ("支付宝账单", "微信支付账单", "CSV 文件").
    QString sourceName() const;
    // The source's key in the ledger's table of imported order numbers.
    QString sourceKey() const;
};

namespace ImportText {

// The text shown for a kind ("收入", "消费") and for a left-out row ("不导入").
QString kindName(EntryKind kind);
// A kind as the ledger records it with an imported row: "income", "expense".
QString kindKey(EntryKind kind);
// The moment of a statement row, one spelling for every way a statement
// writes it: `date` as YYYY-MM-DD, and when `text` (the time cell the date
// was read from) has a time of day, " HH:MM:SS" after it. A time is the
// first H:MM or H:MM:SS in the text, or the fraction of a workbook's day
// number ("45359.5" is 12:00:00), rounded to the second.
QString momentOf(const QString &text, const QDate &date);
QString whereItGoes(const ImportRow &row);
// The item and remark of a row under a mapping.
QString itemOf(const SheetRow &cells, const TextMapping &mapping, EntryKind kind = EntryKind::Expense);
// The remark leaves out a cell that is the item already (`item`).
QString remarkOf(const SheetRow &cells, const TextMapping &mapping, const QString &item = QString());

} // namespace ImportText
