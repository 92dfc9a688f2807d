#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A workbook read back as a spreadsheet program computes it: gnumeric's
// ssconvert recalculates every formula and writes each cell's value
// unformatted, for tests that check what an exported workbook holds.
namespace Spreadsheet {

// The rows of the first sheet of `workbook` after recalculation, each as
// its cells (blank lines left out); `error` says why there are none
// (no ssconvert, or it failed).
QList<QStringList> recalculatedRows(const QString &workbook, QString *error);

// A number as a spreadsheet program wrote it unformatted, to 18 significant
// digits: gnumeric holds long doubles and writes "0.01" as
// 0.0099999999999999999998, while a number read from any other text (such
// as 0.07000000000000001) differs within those digits. A text that is no
// number is given back as it is.
QString number(const QString &raw);

} // namespace Spreadsheet
