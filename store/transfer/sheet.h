#pragma once

#include <QStringList>

#include <vector>

// The cells of a CSV file or a worksheet, row by row, as text. Rows may have
// different lengths; a missing cell reads as empty.
using Sheet = std::vector<QStringList>;

inline QString cellAt(const QStringList &row, int column)
{
    return column >= 0 && column < row.size() ? row.at(column) : QString();
}
