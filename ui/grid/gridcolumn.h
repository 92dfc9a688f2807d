#pragma once

#include <QString>

// One column of a data grid.
struct GridColumn {
    // How the column's values are shown, sorted and edited. Auto: an amount
    // column when `amount` is set; otherwise a date column when the field or
    // header names a date or time ("日期", "时间", "date"), a memo column
    // when it names a remark ("备注", "memo", "remark"), else text.
    enum class Kind { Auto, Text, Memo, Date, Amount };

    QString field;       // the dataset field it shows
    QString header;      // its caption
    int width = -1;      // in pixels; -1 for the default
    bool amount = false; // summed in the footer and the group rows
    Kind kind = Kind::Auto;
};
