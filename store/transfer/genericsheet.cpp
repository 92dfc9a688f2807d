/*
 * Turns the rows below a sheet's header into import rows that are either ready to write or left
 * out with a reason. guessColumns() looks at the header alone and proposes column indexes and a
 * kind rule; build() works from plan.columns and plan.headerRow, so both have to be set before it
 * runs. A row goes through its checks in a fixed order (complete mapping, missing date or total
 * row, amount, date, kind), and the first that fails gives the reason. Building replaces
 * plan.rows, so it can be repeated after the mapping changes.
 */
#include "genericsheet.h"

#include "formulaguard.h"
#include "importedtext.h"
#include "sheetcells.h"
#include "statementvalues.h"
#include "store/messages/message.h"

namespace GenericSheet {

namespace {

using namespace SheetCells;

// Compares the whole text with the word lists, so "IN" is income while a longer phrase around 收入
// is not. An empty result has two meanings, and `neutral` tells them apart: set for a row that
// counts as neither kind, unset for a text that was not understood.
std::optional<EntryKind> kindFromText(const QString &text, bool &neutral)
{
    const QString t = StatementValues::narrow(text).trimmed().toLower();
    neutral = t.contains(QStringLiteral("不计")) || t == QLatin1String("/");
    if (neutral)
        return std::nullopt;
    static const QStringList income = {QStringLiteral("收入"), QStringLiteral("收"),   QStringLiteral("进帐"),
                                       QStringLiteral("进账"), QStringLiteral("入账"), QStringLiteral("income"),
                                       QStringLiteral("in"),   QStringLiteral("+")};
    static const QStringList expense = {QStringLiteral("支出"), QStringLiteral("支"),      QStringLiteral("消费"),
                                        QStringLiteral("出账"), QStringLiteral("expense"), QStringLiteral("out"),
                                        QStringLiteral("-")};
    if (income.contains(t))
        return EntryKind::Income;
    if (expense.contains(t))
        return EntryKind::Expense;
    return std::nullopt;
}

void buildRows(ImportPlan &plan, const Sheet &sheet)
{
    const ColumnMapping &m = plan.columns;
    // At most a row for each below the header, in one block rather than doublings.
    plan.rows.reserve(sheet.size() - std::size_t(plan.headerRow) - 1);
    // Drops the rows of an earlier build but keeps the capacity just reserved.
    plan.rows.clear();
    plan.text.itemColumns = {m.item};
    plan.text.incomeItemColumns.clear();
    plan.text.remarkColumns = {m.remark};
    const bool mapped = m.missing().isEmpty();
    for (std::size_t i = std::size_t(plan.headerRow) + 1; i < sheet.size(); ++i) {
        const SheetRow cells = sheet[i];
        // A blank row gets no ImportRow, so an index into plan.rows is not an index into the
        // sheet; r.line keeps the row's place.
        if (isBlankRow(cells))
            continue;
        ImportRow r;
        r.line = cells.line();
        // The texts come from the cells without control characters; the
        // amount and the date are read from the cells as they are.
        r.cells = ImportedText::withoutControls(cells, &r.controlsRemoved);
        // A text that an export guarded against formulas comes back as it was.
        r.item = FormulaGuard::unguarded(cell(r.cells, m.item));
        r.remark = FormulaGuard::unguarded(cellAt(r.cells, m.remark).trimmed());
        // With an incomplete mapping the rows are still listed with their item and remark, but
        // their amount and date are not read.
        if (!mapped) {
            r.leftOut = LeftOut::Unreadable;
            r.reason = LedgerMessages::text(MessageId::ImportChooseColumns,
                                            {m.missing().join(LedgerMessages::text(MessageId::ListSeparator))});
            plan.rows.push_back(std::move(r));
            continue;
        }
        const QString amountText = cell(cells, m.amount);
        const QString dateText = cell(cells, m.date);
        const auto amount = StatementValues::amount(amountText);
        const auto date = dateAt(sheet, i, m.date);
        // Has to come before the check for unreadable values, or a total row would be reported as
        // a bad date. A row that has a readable date goes on as an entry even when its first cell
        // contains 合计.
        if (!date && (dateText.isEmpty() || cell(cells, 0).contains(QStringLiteral("合计")))) {
            r.leftOut = LeftOut::NotAnEntry;
            r.reason = LedgerMessages::text(cell(cells, 0).contains(QStringLiteral("合计")) ? MessageId::ImportTotalRow
                                                                                            : MessageId::ImportNoDate);
            plan.rows.push_back(std::move(r));
            continue;
        }
        // When neither value can be read, the reason names the amount.
        if (!amount || !date) {
            r.leftOut = LeftOut::Unreadable;
            r.reason = !amount ? LedgerMessages::text(MessageId::ImportAmountUnreadable, {amountText})
                               : LedgerMessages::text(MessageId::ImportDateUnreadable, {dateText});
            plan.rows.push_back(std::move(r));
            continue;
        }
        r.date = *date;
        r.units = *amount;
        using Rule = ColumnMapping::KindRule;
        switch (m.rule) {
        case Rule::AllIncome: r.kind = EntryKind::Income; break;
        case Rule::AllExpense: r.kind = EntryKind::Expense; break;
        // The sign decides the kind here and is then dropped. Zero counts as positive. With
        // PositiveIsIncome, -500 gives positive == false against true, so an expense of 500; with
        // PositiveIsExpense the two sides are equal, so an income of 500.
        case Rule::PositiveIsIncome:
        case Rule::PositiveIsExpense: {
            const bool positive = r.units >= 0;
            r.kind = (positive == (m.rule == Rule::PositiveIsIncome)) ? EntryKind::Income : EntryKind::Expense;
            r.units = positive ? r.units : -r.units;
            break;
        }
        case Rule::KindColumn: {
            bool neutral = false;
            const auto kind = kindFromText(cell(cells, m.kind), neutral);
            // A neutral or unreadable kind does not end the row: it still gets its paid amount and
            // passes through settle() below, and only its tick is withheld.
            if (neutral) {
                r.leftOut = LeftOut::Neutral;
                r.reason = LedgerMessages::text(MessageId::ImportNeutral);
            } else if (!kind) {
                r.leftOut = LeftOut::Unreadable;
                r.reason = LedgerMessages::text(MessageId::ImportKindUnreadable, {cell(cells, m.kind)});
            } else {
                r.kind = *kind;
            }
            break;
        }
        }
        // Taken after the kind rule, so that it has the same sign as r.units.
        r.paidUnits = r.units;
        ImportedText::settle(r);
        // Read last, so that a reason set by any step above keeps the row unticked.
        r.ticked = r.leftOut == LeftOut::None;
        plan.rows.push_back(std::move(r));
    }
}

} // namespace

void build(ImportPlan &plan, const Sheet &sheet) { buildRows(plan, sheet); }

ColumnMapping guessColumns(const QStringList &header)
{
    ColumnMapping m;
    // Gives the index of the first column that fits, or -1. The order of the names outranks the
    // order of the columns: with the header 时间, 日期 the date is column 1, because 日期 is listed
    // first.
    auto find = [&](const QStringList &names) {
        for (const QString &name : names)
            for (int i = 0; i < header.size(); ++i)
                if (normalName(header.at(i)).compare(name, Qt::CaseInsensitive) == 0)
                    return i;
        // Only when no caption equals a name does a caption that contains one count, as 交易金额 does
        // for 金额. Names of a single character are left out, as they would turn up inside unrelated
        // captions.
        for (const QString &name : names)
            for (int i = 0; i < header.size(); ++i)
                if (name.size() > 1 && normalName(header.at(i)).contains(name, Qt::CaseInsensitive))
                    return i;
        return -1;
    };
    m.date = find({QStringLiteral("日期"), QStringLiteral("进帐时间"), QStringLiteral("消费日期"),
                   QStringLiteral("交易时间"), QStringLiteral("时间"), QStringLiteral("date")});
    m.amount = find(
        {QStringLiteral("金额"), QStringLiteral("本次进帐"), QStringLiteral("消费金额"), QStringLiteral("amount")});
    m.item = find({QStringLiteral("项目"), QStringLiteral("进帐项"), QStringLiteral("消费项"), QStringLiteral("进帐人"),
                   QStringLiteral("消费者"), QStringLiteral("分类"), QStringLiteral("类别"), QStringLiteral("交易对方"),
                   QStringLiteral("item")});
    m.remark = find({QStringLiteral("备注"), QStringLiteral("说明"), QStringLiteral("摘要"), QStringLiteral("remark"),
                     QStringLiteral("memo")});
    m.kind = find({QStringLiteral("收支"), QStringLiteral("收/支"), QStringLiteral("收支类型"), QStringLiteral("类型"),
                   QStringLiteral("kind")});
    // Without an item column, a lone description (摘要, 说明) is the item.
    if (m.item < 0 && m.remark >= 0) {
        // Moved rather than copied, so that the same text does not become both item and remark.
        m.item = m.remark;
        m.remark = -1;
    }
    QStringList names;
    for (const QString &h : header)
        names << normalName(h);
    // A kind column outranks the captions of the income and expense pages, as it can differ from
    // row to row. With none of these, the sign of the amount decides.
    if (m.kind >= 0)
        m.rule = ColumnMapping::KindRule::KindColumn;
    else if (names.contains(QStringLiteral("本次进帐")) || names.contains(QStringLiteral("进帐项")))
        m.rule = ColumnMapping::KindRule::AllIncome;
    else if (names.contains(QStringLiteral("消费金额")) || names.contains(QStringLiteral("消费项")))
        m.rule = ColumnMapping::KindRule::AllExpense;
    else
        m.rule = ColumnMapping::KindRule::PositiveIsIncome;
    return m;
}

} // namespace GenericSheet
