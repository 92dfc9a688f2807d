#pragma once

// What the readers' fuzz targets check of every sheet and refusal.

#include "store/transfer/sheet.h"
#include "store/transfer/transfererror.h"

#include <cstdio>
#include <cstdlib>

namespace SheetCheck {

[[noreturn]] inline void broken(const char *promise, const QString &detail = QString())
{
    std::fprintf(stderr, "broken: %s %s\n", promise, detail.left(200).toUtf8().constData());
    std::abort();
}

// A sheet keeps its own rules: only rows with cells, only cells with text,
// each row's columns rising within A to XFD, lines from 1, and no more than
// its limits; a row reads back what it holds.
inline void check(const Sheet &sheet)
{
    std::int64_t cells = 0;
    for (std::size_t i = 0; i < sheet.size(); ++i) {
        const SheetRow row = sheet[i];
        if (row.count() == 0)
            broken("a row without cells");
        if (row.line() < 1)
            broken("a row before the first line");
        int last = -1;
        for (int c = 0; c < row.count(); ++c) {
            const int column = row.columnAt(c);
            if (column <= last || column >= Sheet::MaxColumns)
                broken("columns out of order or beyond the last", QString::number(column));
            last = column;
            const QString text = row.textAt(c);
            if (text.trimmed().isEmpty())
                broken("a blank cell kept");
            if (row.at(column) != text)
                broken("a cell does not read back by its column");
        }
        if (row.width() != last + 1 || row.toList().size() != row.width())
            broken("a row's width");
        cells += row.count();
    }
    if (cells != sheet.cellCount() || std::int64_t(sheet.size()) > Sheet::MaxRows || cells > Sheet::MaxCells
        || sheet.textBytes() > Sheet::MaxTextBytes)
        broken("a sheet beyond its limits");
}

// Two sheets with the same rows, lines and cells.
inline bool same(const Sheet &a, const Sheet &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].line() != b[i].line() || a[i].toList() != b[i].toList())
            return false;
    return true;
}

// A refusal is a sentence for the user.
inline void checkRefusal(const TransferError &e)
{
    if (e.message().isEmpty())
        broken("a refusal without a message");
}

} // namespace SheetCheck
