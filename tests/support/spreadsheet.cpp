/*
 * Converts a workbook with ssconvert into a CSV file beside it and splits that into rows of cells;
 * a second helper brings number texts to one spelling, so that tests can compare them. A failure
 * returns an empty list and sets `error`, which must not be null and is left untouched on success.
 */
#include "spreadsheet.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>

namespace Spreadsheet {

QList<QStringList> recalculatedRows(const QString &workbook, QString *error)
{
    const QString ssconvert = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
    if (ssconvert.isEmpty()) {
        *error = QStringLiteral("needs gnumeric's ssconvert (scripts/install-deps)");
        return {};
    }
    const QString csvPath = workbook + QStringLiteral(".csv");
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(ssconvert,
              {QStringLiteral("--recalc"), QStringLiteral("-T"), QStringLiteral("Gnumeric_stf:stf_assistant"),
               QStringLiteral("-O"), QStringLiteral("separator=; format=raw quoting-mode=never"), workbook, csvPath});
    if (!run.waitForFinished(120000) || run.exitCode() != 0) {
        *error = QStringLiteral("ssconvert failed on %1").arg(workbook);
        return {};
    }
    QFile csv(csvPath);
    if (!csv.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("ssconvert wrote no %1").arg(csvPath);
        return {};
    }
    QList<QStringList> rows;
    // The cells are written without quotes, so a semicolon or line break inside one would count as
    // a separator.
    for (const QByteArray &line : csv.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            rows << QString::fromUtf8(line.trimmed()).split(u';');
    return rows;
}

QString number(const QString &raw)
{
    const QByteArray bytes = raw.toLatin1();
    char *end = nullptr;
    const long double v = std::strtold(bytes.constData(), &end);
    // The whole text must parse: "12a" stops at the "a" and comes back unchanged, as an empty text
    // does.
    if (bytes.isEmpty() || end != bytes.constData() + bytes.size())
        return raw;
    char out[64];
    std::snprintf(out, sizeof out, "%.18Lg", v);
    return QString::fromLatin1(out);
}

} // namespace Spreadsheet
