/*
 * Finds the table in a sheet and turns its rows into an ImportPlan. recognise() looks for a
 * header, then builds the plan as a WeChat or Alipay statement with buildStatement() or as any
 * other table with GenericSheet, and throws TransferError when neither fits. buildStatement()
 * first makes the rows, with classifyStatementRow() deciding which stay out and why, then takes
 * refund rows off their payments, and settles the texts and ticks last. rebuild() repeats the
 * building from the plan's source, header, header row and text columns, so these must be set
 * before it.
 */
#include "statementlayout.h"

#include "genericsheet.h"
#include "importedtext.h"
#include "sheetcells.h"

#include "importwriter.h"
#include "statementvalues.h"
#include "store/messages/message.h"
#include "store/values/money.h"
#include "transfererror.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace StatementLayout {

namespace {

using namespace SheetCells;

// The values index both the lists in aliases() and Columns::at, so a new role needs its list at
// the same position there, and RoleCount must stay last.
enum Role {
    Time,
    Category,
    Counterparty,
    Goods,
    Direction,
    Amount,
    Status,
    OrderNo,
    MerchantNo,
    Remark,
    Refunded,
    PaymentMethod,
    RoleCount
};

// Names by role, each normalised as normalName() makes it.
const QStringList &aliases(Role role)
{
    static const QStringList names[RoleCount] = {
        {QStringLiteral("交易时间"), QStringLiteral("交易创建时间"), QStringLiteral("付款时间"),
         QStringLiteral("创建时间")},
        {QStringLiteral("交易分类"), QStringLiteral("交易类型"), QStringLiteral("类型")},
        {QStringLiteral("交易对方")},
        {QStringLiteral("商品说明"), QStringLiteral("商品名称"), QStringLiteral("商品")},
        {QStringLiteral("收/支")},
        {QStringLiteral("金额"), QStringLiteral("金额(元)")},
        {QStringLiteral("交易状态"), QStringLiteral("当前状态")},
        {QStringLiteral("交易订单号"), QStringLiteral("交易单号"), QStringLiteral("交易号")},
        {QStringLiteral("商家订单号"), QStringLiteral("商户单号"), QStringLiteral("商户订单号")},
        {QStringLiteral("备注")},
        {QStringLiteral("成功退款(元)"), QStringLiteral("成功退款")},
        {QStringLiteral("收/付款方式"), QStringLiteral("支付方式"), QStringLiteral("付款方式")},
    };
    return names[role];
}

// The name the user sees for a role that is missing.
QString roleName(Role role, StatementSource source)
{
    switch (role) {
    case Time: return QStringLiteral("交易时间");
    case Direction: return QStringLiteral("收/支");
    case Amount: return source == StatementSource::WeChat ? QStringLiteral("金额(元)") : QStringLiteral("金额");
    default: return aliases(role).first();
    }
}

// The sheet's column for each role, -1 where the header has none. A role without a column reads as
// an empty cell, so optional roles need no check of their own.
struct Columns {
    int at[RoleCount];
    Columns() { std::fill(std::begin(at), std::end(at), -1); }
    int found() const
    {
        return int(std::count_if(std::begin(at), std::end(at), [](int c) { return c >= 0; }));
    }
};

// The leftmost match wins: with both 金额 and 金额(元) in the header, the later one is ignored.
Columns findColumns(const QStringList &header)
{
    Columns c;
    for (int i = 0; i < header.size(); ++i) {
        const QString n = normalName(header.at(i));
        for (int r = 0; r < RoleCount; ++r)
            if (c.at[r] < 0 && aliases(Role(r)).contains(n))
                c.at[r] = i;
    }
    return c;
}

// The same for a row of the sheet, by the cells it holds.
Columns findColumns(const SheetRow &row)
{
    // Here `i` counts the cells held, not the columns, so the place comes from columnAt(): in a
    // row with cells in columns 0 and 3, i = 1 means column 3.
    Columns c;
    for (int i = 0; i < row.count(); ++i) {
        const QString n = normalName(row.textAt(i));
        for (int r = 0; r < RoleCount; ++r)
            if (c.at[r] < 0 && aliases(Role(r)).contains(n))
                c.at[r] = row.columnAt(i);
    }
    return c;
}

// Without these three a row has no date, no sum or no side.
const Role Required[] = {Time, Direction, Amount};

// What a refund row needs to know of its payment. `row` is an index into plan.rows, not the sheet,
// and stays right while the rows grow. refundShownInStatus is also set when the refund came from
// the statement's refund column.
struct Payment {
    std::size_t row;
    bool refundShownInStatus; // WeChat writes the refund into the payment's status
    bool closed;
};

QString fen(std::int64_t units) { return ImportWriter::yuan(units); }

// The two ends of a move between one's own accounts, told by its words:
// a credit-card repayment, cash drawn to a bank card, a top-up, a move into
// or out of 零钱通 or 余额宝. The wallet is the statement's own balance
// (零钱 on WeChat Pay, 余额 on Alipay), the payment column says where the
// money came from or went to.
void proposeTransferEnds(ImportRow &r, const QString &words, StatementSource source)
{
    const QString wallet = source == StatementSource::WeChat ? QStringLiteral("零钱") : QStringLiteral("余额");
    const QString paid = r.payment.isEmpty() ? wallet : r.payment;
    static const QRegularExpression fund(QStringLiteral("零钱通|余额宝"));
    // The 零钱通 default has no effect unless the words name a fund, as the branches that use it test
    // for that.
    const QString fundName =
        words.contains(QStringLiteral("余额宝")) ? QStringLiteral("余额宝") : QStringLiteral("零钱通");
    QString from, to, what;
    // The order matters: a repayment goes before everything else, and a move out of a fund before
    // the branch that takes any other mention of the fund as a move in. On WeChat, 零钱通转出 with no
    // payment gives from 零钱通 to 零钱.
    if (words.contains(QStringLiteral("还款"))) {
        from = paid, to = QStringLiteral("信用卡"), what = QStringLiteral("信用卡还款");
    } else if (words.contains(fund) && words.contains(QStringLiteral("转出"))) {
        // A payment column that names the fund itself would make both ends the same, so the wallet
        // takes its place.
        from = fundName, to = r.payment.isEmpty() || r.payment == fundName ? wallet : r.payment;
        what = fundName + QStringLiteral("转出");
    } else if (words.contains(fund)) {
        to = fundName, from = r.payment.isEmpty() || r.payment == fundName ? wallet : r.payment;
        what = QStringLiteral("转入") + fundName;
    } else if (words.contains(QStringLiteral("提现"))) {
        from = paid == QStringLiteral("银行卡") ? wallet : paid, to = QStringLiteral("银行卡");
        what = QStringLiteral("提现");
    } else if (words.contains(QStringLiteral("充值"))) {
        // Money cannot come from the wallet it tops up, so an empty payment or the wallet's own
        // name becomes 银行卡.
        from = r.payment.isEmpty() || r.payment == wallet ? QStringLiteral("银行卡") : r.payment, to = wallet;
        what = QStringLiteral("充值");
    }
    // No words matched, or both ends have the same name, as when a repayment was paid from 信用卡:
    // nothing is proposed.
    if (from.isEmpty() || from == to)
        return;
    r.transferFrom = from;
    r.transferTo = to;
    r.transferWhat = what;
}

void classifyStatementRow(ImportRow &r, const SheetRow &cells, const Columns &c, bool &isRefund, bool &refundInStatus,
                          StatementSource source)
{
    const QString direction = normalName(cell(cells, c.at[Direction]));
    const QString status = cell(cells, c.at[Status]);
    const QString category = cell(cells, c.at[Category]);
    const QString goods = cell(cells, c.at[Goods]);
    const QString words = category + QLatin1Char(' ') + goods + QLatin1Char(' ') + cell(cells, c.at[Counterparty]);

    isRefund = false;
    refundInStatus = false;
    // Everything but 收入 starts as an expense, an empty direction too; the refund and 收益 branches
    // below turn it into income.
    r.kind = direction == QStringLiteral("收入") ? EntryKind::Income : EntryKind::Expense;

    static const QRegularExpression ownMove(
        QStringLiteral("(零钱通|余额宝).*(转入|转出)|(转入|转出).*(零钱通|余额宝)"));
    // Takes the sum after the words, past a bracket and a currency sign: 已退款(￥12.50) gives 12.50.
    static const QRegularExpression partialRefund(QStringLiteral("已退款[\\s(（]*[¥￥]?\\s*([0-9０-９.,，．]+)"));

    if (status.contains(QStringLiteral("关闭")) || status.contains(QStringLiteral("失败"))
        || status.contains(QStringLiteral("撤销")) || status.contains(QStringLiteral("取消"))) {
        r.leftOut = LeftOut::Closed;
        r.reason = LedgerMessages::text(MessageId::ImportClosed, {status});
        return;
    }
    if (status.contains(QStringLiteral("已退还"))) {
        r.leftOut = LeftOut::Refund;
        r.reason = LedgerMessages::text(MessageId::ImportReturned, {status});
        return;
    }
    const bool refundWords = status.contains(QStringLiteral("退款成功")) || category.contains(QStringLiteral("退款"))
                             || goods.startsWith(QStringLiteral("退款"));
    // A row marked 支出 remains a payment even if its words speak of a refund. The reason set here
    // is for a refund without a payment; buildStatement() replaces it when it finds one.
    if (refundWords && direction != QStringLiteral("支出")) {
        isRefund = true;
        r.kind = EntryKind::Income;
        r.leftOut = LeftOut::Refund;
        r.reason = LedgerMessages::text(MessageId::ImportRefundWithoutPayment);
        return;
    }
    if (direction != QStringLiteral("收入") && direction != QStringLiteral("支出")) {
        r.leftOut = LeftOut::Neutral;
        // 收益 is money earned, not moved, so it gets no transfer ends and is noted as income below.
        if (!goods.contains(QStringLiteral("收益")))
            proposeTransferEnds(r, words, source);
        r.reason =
            words.contains(ownMove)
                ? LedgerMessages::text(MessageId::ImportOwnFundMove)
                : LedgerMessages::text(MessageId::ImportNeutralDirection,
                                       {direction.isEmpty() ? LedgerMessages::text(MessageId::ValueEmpty) : direction});
        if (goods.contains(QStringLiteral("收益")))
            r.kind = EntryKind::Income;
        return;
    }
    // Moves between one's own accounts stay out even when the statement calls them 收入 or 支出.
    if (words.contains(ownMove)) {
        r.leftOut = LeftOut::Neutral;
        r.reason = LedgerMessages::text(MessageId::ImportOwnFundMove);
        proposeTransferEnds(r, words, source);
        return;
    }
    // The refund is the whole sum paid; no sum is looked for in the status.
    if (r.kind == EntryKind::Expense && status.contains(QStringLiteral("全额退款"))) {
        refundInStatus = true;
        r.refundUnits = r.paidUnits;
        r.leftOut = LeftOut::Refund;
        r.reason = LedgerMessages::text(MessageId::ImportFullyRefunded);
        return;
    }
    if (r.kind == EntryKind::Expense && status.contains(QStringLiteral("已退款"))) {
        refundInStatus = true;
        const auto m = partialRefund.match(status);
        const auto refund = m.hasMatch() ? StatementValues::amount(m.captured(1)) : std::nullopt;
        // With an unknown refund the net sum is unknown too, so the row stays out rather than
        // count in full.
        if (!refund) {
            r.leftOut = LeftOut::Refund;
            r.reason = LedgerMessages::text(MessageId::ImportRefundUnknown, {status});
            return;
        }
        // The row is not left out for this; the caller takes the sum off with applyRefund().
        r.refundUnits = *refund;
    }
}

// Works out the net sum from paidUnits and the total of the refunds, never from the last net sum,
// so it may be called again after each refund. Of 100.00 paid, a refund of 30.00 leaves 70.00;
// with another 70.00 nothing is left and the payment stays out.
void applyRefund(ImportRow &payment)
{
    payment.units = payment.paidUnits - payment.refundUnits;
    if (payment.units <= 0) {
        // A payment refunded in full shows what was paid, not zero or less.
        payment.units = payment.paidUnits;
        payment.leftOut = LeftOut::Refund;
        payment.reason = LedgerMessages::text(MessageId::ImportFullyRefunded);
    } else if (payment.refundUnits > 0) {
        payment.reason = LedgerMessages::text(MessageId::ImportPartlyRefunded,
                                              {fen(payment.paidUnits), fen(payment.refundUnits), fen(payment.units)});
    }
}

// Fills plan.rows anew, so it may run again on a plan already built. plan.headerRow must be a row
// of this sheet: the count of rows to reserve is unsigned and cannot go below zero.
void buildStatement(ImportPlan &plan, const Sheet &sheet)
{
    const Columns c = findColumns(plan.header);
    // At most a row for each below the header, in one block rather than doublings.
    plan.rows.reserve(sheet.size() - std::size_t(plan.headerRow) - 1);
    plan.rows.clear();
    QSet<QString> seenTransactions;
    QHash<QString, Payment> byOrder, byMerchant;
    std::vector<std::size_t> refunds;

    for (std::size_t i = std::size_t(plan.headerRow) + 1; i < sheet.size(); ++i) {
        const SheetRow cells = sheet[i];
        if (isBlankRow(cells))
            continue;
        ImportRow r;
        r.line = cells.line();
        // The texts come from the cells without control characters; the
        // amount and the date are read from the cells as they are.
        r.cells = ImportedText::withoutControls(cells, &r.controlsRemoved);
        // Made before the checks below, so that rows left out early have their texts too; made
        // again once the kind is known.
        r.item = ImportText::itemOf(r.cells, plan.text);
        r.remark = ImportText::remarkOf(r.cells, plan.text);
        r.orderNo = cell(r.cells, c.at[OrderNo]);
        if (const QString payment = cell(r.cells, c.at[PaymentMethod]).trimmed(); payment != QLatin1String("/"))
            r.payment = payment;
        // An entry needs its time, direction and amount, so fewer than three cells cannot be one.
        // Lines of dashes are separators.
        if (cell(cells, 0).startsWith(QStringLiteral("---")) || filledCells(cells) < 3) {
            r.leftOut = LeftOut::NotAnEntry;
            r.reason = LedgerMessages::text(MessageId::ImportNotATransaction);
            plan.rows.push_back(std::move(r));
            continue;
        }
        const auto amount = StatementValues::amount(cell(cells, c.at[Amount]));
        const auto date = dateAt(sheet, i, c.at[Time]);
        if (!amount || !date) {
            r.leftOut = LeftOut::Unreadable;
            r.reason = !amount ? LedgerMessages::text(MessageId::ImportAmountUnreadable, {cell(cells, c.at[Amount])})
                               : LedgerMessages::text(MessageId::ImportDateUnreadable, {cell(cells, c.at[Time])});
            plan.rows.push_back(std::move(r));
            continue;
        }
        r.date = *date;
        r.occurred = ImportText::momentOf(cell(cells, c.at[Time]), *date);
        // The sign is dropped, as the kind tells the side: -25.00 becomes 25.00.
        r.paidUnits = r.units = *amount < 0 ? -*amount : *amount;
        // An older Alipay layout writes a payment's refunds into its own column.
        if (const auto refunded = StatementValues::amount(cell(cells, c.at[Refunded])); refunded && *refunded > 0)
            r.refundUnits = *refunded;

        bool isRefund = false;
        bool refundInStatus = false;
        classifyStatementRow(r, cells, c, isRefund, refundInStatus, plan.source);
        r.statedKind = r.kind;
        if (r.leftOut == LeftOut::None && r.refundUnits > 0)
            applyRefund(r);

        r.item = ImportText::itemOf(r.cells, plan.text, r.kind);
        r.remark = ImportText::remarkOf(r.cells, plan.text, r.item);
        // The place the row will have once pushed at the end of the loop; nothing may be appended
        // in between.
        const std::size_t index = plan.rows.size();
        // Refund rows wait for the second pass, as a refund may stand above its payment in the
        // file.
        if (isRefund) {
            refunds.push_back(index);
        } else if (r.kind == EntryKind::Expense && r.leftOut != LeftOut::Neutral) {
            // Closed and refunded payments are noted as well, so that a refund row can name them.
            // Of two payments with the same number, the later one replaces the earlier in the
            // lookup.
            const Payment p{index, refundInStatus || r.refundUnits > 0, r.leftOut == LeftOut::Closed};
            if (!r.orderNo.isEmpty())
                byOrder.insert(r.orderNo, p);
            if (const QString m = cell(cells, c.at[MerchantNo]); !m.isEmpty() && m != QLatin1String("/"))
                byMerchant.insert(m, p);
        }
        // The same transaction twice in one file; rows that only share
        // their order number are different transactions.
        if (!r.orderNo.isEmpty() && r.leftOut == LeftOut::None) {
            // Just the rows still to be imported are compared, so a closed row does not make a
            // later one a duplicate.
            const QString key = r.transactionKey();
            if (seenTransactions.contains(key)) {
                r.leftOut = LeftOut::Duplicate;
                r.reason = LedgerMessages::text(MessageId::ImportDuplicateInFile, {r.orderNo});
            }
            seenTransactions.insert(key);
        }
        plan.rows.push_back(std::move(r));
    }

    // A refund row takes its amount off the payment it refunds, found by the
    // merchant's order number or by the refund's order number, which starts
    // with the payment's.
    for (std::size_t index : refunds) {
        ImportRow &refund = plan.rows[index];
        std::optional<Payment> payment;
        if (const QString m = cell(refund.cells, c.at[MerchantNo]); !m.isEmpty() && byMerchant.contains(m))
            payment = byMerchant.value(m);
        if (!payment && !refund.orderNo.isEmpty()) {
            // Tries the longest beginning first, so the closest order number wins: a refund number
            // of 28 characters is cut to 27, then 26, down to 16. Shorter beginnings are not
            // tried, nor is the whole number.
            for (int cut = int(refund.orderNo.size()) - 1; cut >= 16 && !payment; --cut)
                if (const auto found = byOrder.constFind(refund.orderNo.left(cut)); found != byOrder.constEnd())
                    payment = *found;
        }
        // The refund keeps the reason classifyStatementRow() gave it.
        if (!payment)
            continue;
        ImportRow &paid = plan.rows[payment->row];
        if (payment->closed) {
            refund.reason = LedgerMessages::text(MessageId::ImportRefundPaymentClosed, {QString::number(paid.line)});
        } else if (payment->refundShownInStatus) {
            // The payment's own row has already told of its refund; taking this one off as well
            // would count it twice.
            refund.reason = LedgerMessages::text(MessageId::ImportRefundShownInPayment, {QString::number(paid.line)});
        } else {
            // Refunds beyond the payment make it fully refunded; their sum stays in range.
            paid.refundUnits =
                refund.units > Money::MaxUnits - paid.refundUnits ? Money::MaxUnits : paid.refundUnits + refund.units;
            // For a payment already left out the sum grows but its state and reason stay. Of 50.00
            // paid, refund rows of 20.00 and 30.00 leave 30.00, then nothing, and the payment is
            // marked as refunded.
            if (paid.leftOut == LeftOut::None)
                applyRefund(paid);
            refund.reason = LedgerMessages::text(MessageId::ImportRefundTakenFromPayment, {QString::number(paid.line)});
        }
    }
    // Comes last because the refunds above may still change a payment's sum, reason and leftOut,
    // and the tick follows leftOut.
    for (ImportRow &r : plan.rows) {
        ImportedText::settle(r);
        r.ticked = r.leftOut == LeftOut::None;
    }
}

// The notes above the header decide before the column names, and 微信 before 支付宝 when they name
// both. With no sign of either the statement counts as Alipay's.
StatementSource sourceOf(const QStringList &notes, const Columns &c, const QStringList &header)
{
    const QString text = notes.join(QLatin1Char('\n'));
    if (text.contains(QStringLiteral("微信")))
        return StatementSource::WeChat;
    if (text.contains(QStringLiteral("支付宝")))
        return StatementSource::Alipay;
    QStringList names;
    for (const QString &h : header)
        names << normalName(h);
    if (names.contains(QStringLiteral("交易单号")) || names.contains(QStringLiteral("当前状态"))
        || names.contains(QStringLiteral("交易类型")))
        return StatementSource::WeChat;
    Q_UNUSED(c);
    return StatementSource::Alipay;
}

void setDefaultText(ImportPlan &plan, const Columns &c)
{
    // Drops roles without a column (-1) and keeps the order given, so {-1, 4, 2} becomes 4, 2.
    auto only = [](std::initializer_list<int> cols) {
        QList<int> out;
        for (int col : cols)
            if (col >= 0)
                out << col;
        return out;
    };
    if (plan.source == StatementSource::Alipay) {
        plan.text.itemColumns = only({c.at[Category], c.at[Counterparty], c.at[Goods]});
        plan.text.incomeItemColumns = only({c.at[Counterparty], c.at[Category], c.at[Goods]});
        plan.text.remarkColumns = only({c.at[Goods], c.at[Counterparty], c.at[Remark]});
    } else {
        plan.text.itemColumns = only({c.at[Counterparty], c.at[Category], c.at[Goods]});
        plan.text.remarkColumns = only({c.at[Goods], c.at[Category], c.at[Remark]});
    }
}

} // namespace

ImportPlan recognise(const Sheet &sheet, const ColumnMapping *remembered)
{
    if (sheet.empty())
        throw TransferError(Message{MessageId::StatementNothing});

    ImportPlan plan;
    // The statement's header: the row among the first 60 that has the most
    // of its columns, as long as it has the three every statement has.
    const std::size_t scan = std::min<std::size_t>(sheet.size(), 60);
    // An index into the kept rows, -1 while no row has a known column. Blank rows are not in the
    // sheet and do not use up the 60.
    int best = -1;
    int bestFound = 0;
    bool claimsStatement = false;
    QStringList notesBefore;
    for (std::size_t i = 0; i < scan; ++i) {
        const QString joined = sheet[i].join(QLatin1Char(' '));
        // Any scanned row can make the claim, an entry below the header too.
        if (joined.contains(QStringLiteral("支付宝")) || joined.contains(QStringLiteral("微信支付")))
            claimsStatement = true;
        const Columns c = findColumns(sheet[i]);
        // On a tie the upper row stays the header.
        if (c.found() > bestFound) {
            bestFound = c.found();
            best = int(i);
        }
    }
    if (best >= 0) {
        const Columns c = findColumns(sheet[std::size_t(best)]);
        const bool complete =
            std::all_of(std::begin(Required), std::end(Required), [&](Role r) { return c.at[r] >= 0; });
        // Four or more statement columns make a statement even without notes.
        if (complete && (claimsStatement || bestFound >= 4)) {
            plan.headerRow = best;
            plan.header = sheet[std::size_t(best)].toList();
            for (QString &h : plan.header)
                h = h.trimmed();
            for (int i = 0; i < best; ++i)
                if (!isBlankRow(sheet[std::size_t(i)]))
                    plan.notes << sheet[std::size_t(i)].join(QLatin1Char(' ')).trimmed();
            plan.source = sourceOf(plan.notes, c, plan.header);
            setDefaultText(plan, c);
            buildStatement(plan, sheet);
            return plan;
        }
        // A file that names its service but lacks a required column is refused with the missing
        // names, not read as a generic table.
        if (claimsStatement) {
            std::optional<StatementSource> source;
            // Finds a source for certain: the claim was made by one of these two words within the
            // same rows.
            for (std::size_t i = 0; i < scan && !source; ++i) {
                const QString joined = sheet[i].join(QLatin1Char(' '));
                if (joined.contains(QStringLiteral("微信支付")))
                    source = StatementSource::WeChat;
                else if (joined.contains(QStringLiteral("支付宝")))
                    source = StatementSource::Alipay;
            }
            QStringList missing;
            for (Role r : Required)
                if (c.at[r] < 0)
                    missing << LedgerMessages::text(MessageId::QuotedName, {roleName(r, *source)});
            // Set before the throw because sourceName() is called on the plan.
            plan.source = *source;
            throw TransferError(
                Message{MessageId::StatementColumnsMissing,
                        {plan.sourceName(), missing.join(LedgerMessages::text(MessageId::ListSeparator))}});
        }
    }
    // Reached when the service is named but no scanned row has a single known column.
    if (claimsStatement) {
        plan.source = StatementSource::Alipay;
        throw TransferError(Message{MessageId::StatementNoHeader});
    }

    // A generic sheet: the first row with two or more cells is its header.
    for (std::size_t i = 0; i < sheet.size(); ++i) {
        // Rows of one cell above the header, such as a title, become notes.
        if (filledCells(sheet[i]) >= 2) {
            plan.headerRow = int(i);
            break;
        }
        if (!isBlankRow(sheet[i]))
            plan.notes << sheet[i].join(QLatin1Char(' ')).trimmed();
    }
    if (plan.headerRow < 0)
        throw TransferError(Message{MessageId::StatementNoTable});
    plan.header = sheet[std::size_t(plan.headerRow)].toList();
    for (QString &h : plan.header)
        h = h.trimmed();
    plan.source = StatementSource::Generic;
    // A remembered mapping is used if none of its columns is missing; otherwise, or when the
    // pointer is null, the columns are guessed from the header.
    plan.columns =
        remembered && remembered->missing().isEmpty() ? *remembered : GenericSheet::guessColumns(plan.header);
    GenericSheet::build(plan, sheet);
    return plan;
}

// Does not look for the header again, so `sheet` must be the one the plan was recognised from.
void rebuild(ImportPlan &plan, const Sheet &sheet)
{
    if (plan.source == StatementSource::Generic)
        GenericSheet::build(plan, sheet);
    else
        buildStatement(plan, sheet);
}

} // namespace StatementLayout
