#pragma once

#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <vector>

// The cells of a CSV file or a worksheet, row by row, as text. Rows may have
// different lengths; a missing cell reads as empty.
//
// A workbook's number cells are noted as numbers: a date may be written as
// a number there (the workbook's day number), while a text of digits
// ("00000", "01234", a CSV's "45356") is never a day. Every cell of a CSV
// is a text.
class Sheet : public std::vector<QStringList> {
public:
    using std::vector<QStringList>::vector;

    // Notes the cell at (row, column) as a number.
    void markNumber(std::size_t row, int column)
    {
        const std::uint64_t key = keyOf(row, column);
        if (m_numbers.empty() || m_numbers.back() < key)
            m_numbers.push_back(key); // the usual order: row by row, left to right
        else if (const auto at = std::lower_bound(m_numbers.begin(), m_numbers.end(), key); at == m_numbers.end() || *at != key)
            m_numbers.insert(at, key);
    }

    // Whether the cell at (row, column) was noted as a number.
    bool isNumber(std::size_t row, int column) const
    {
        return column >= 0 && std::binary_search(m_numbers.begin(), m_numbers.end(), keyOf(row, column));
    }

private:
    static std::uint64_t keyOf(std::size_t row, int column)
    {
        return (std::uint64_t(row) << 32) | std::uint32_t(column);
    }

    std::vector<std::uint64_t> m_numbers; // keyOf() of every number cell, ascending
};

inline QString cellAt(const QStringList &row, int column)
{
    return column >= 0 && column < row.size() ? row.at(column) : QString();
}
