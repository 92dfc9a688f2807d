// libFuzzer target over the statement layouts: a statement read as the
// import reads a file (StatementFile), recognised (StatementLayout), built
// again under every other rule for income and expense (a sheet of no known
// layout) or with other columns for item and remark (a statement), and
// summed (ImportWriter::summarize). Besides crashes and undefined behaviour
// it stops on a broken promise: a refusal that is not a TransferError with
// a message; a header that is not a row of the sheet; a row whose line is
// not one of the sheet's; a ticked row that cannot be ticked, has no date,
// or an amount beyond what the ledger holds.
#include "sheetcheck.h"
#include "store/transfer/importwriter.h"
#include "store/transfer/statementfile.h"
#include "store/transfer/statementlayout.h"
#include "store/values/money.h"

#include <QSet>

#include <cstdint>
#include <exception>

namespace {

using namespace SheetCheck;

void checkPlan(const ImportPlan &plan, const Sheet &sheet)
{
    if (plan.headerRow < 0 || std::size_t(plan.headerRow) >= sheet.size())
        broken("a header that is not a row of the sheet");
    QSet<int> lines;
    for (std::size_t i = 0; i < sheet.size(); ++i)
        lines.insert(sheet[i].line());
    for (const ImportRow &r : plan.rows) {
        if (!lines.contains(r.line))
            broken("a row on a line the sheet does not have", QString::number(r.line));
        if (r.ticked && (!r.canTick() || !r.date.isValid() || r.units < -Money::MaxUnits || r.units > Money::MaxUnits))
            broken("a ticked row that cannot be imported", QString::number(r.line));
    }
    ImportWriter::summarize(plan);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const StatementFile file = StatementFile::fromBytes(bytes);
        check(file.sheet);
        ImportPlan plan = StatementLayout::recognise(file.sheet);
        checkPlan(plan, file.sheet);
        if (plan.source == StatementSource::Generic) {
            using Rule = ColumnMapping::KindRule;
            for (Rule rule : {Rule::KindColumn, Rule::PositiveIsIncome, Rule::PositiveIsExpense, Rule::AllIncome,
                              Rule::AllExpense}) {
                plan.columns.rule = rule;
                plan.columns.kind = plan.columns.kind < 0 ? int(size % 5) : plan.columns.kind;
                StatementLayout::rebuild(plan, file.sheet);
                checkPlan(plan, file.sheet);
            }
        } else {
            // Every column of the header in turn as the item and the remark.
            for (int c = -1; c <= std::min<int>(int(plan.header.size()), 40); ++c) {
                plan.text.itemColumns = plan.text.incomeItemColumns = {c};
                plan.text.remarkColumns = {c, c + 1};
                StatementLayout::rebuild(plan, file.sheet);
                checkPlan(plan, file.sheet);
            }
        }
    } catch (const TransferError &e) {
        checkRefusal(e);
    } catch (const std::exception &e) {
        broken("a refusal that is not a TransferError", QString::fromUtf8(e.what()));
    }
    return 0;
}
