#include "searchprint.h"

#include "searchresultsmodel.h"
#include "searchsummary.h"

#include <QAbstractTextDocumentLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

namespace SearchPrint {

int paint(const SearchResultsModel &results, const QString &what, QPagedPaintDevice *device)
{
    // Built through the cursor, not from HTML, so that no text of an entry
    // is ever read as markup.
    QTextDocument document;
    QFont font(QStringLiteral("WenQuanYi Zen Hei"));
    font.setPointSizeF(9);
    document.setDefaultFont(font);
    QTextCursor cursor(&document);
    QTextCharFormat title;
    title.setFontPointSize(14);
    title.setFontWeight(QFont::Bold);
    cursor.insertText(QObject::tr("查找结果：%1").arg(what), title);
    cursor.insertBlock();
    cursor.insertText(SearchSummary::text(results.result()), QTextCharFormat());
    cursor.insertBlock();

    const int columns = results.columnCount();
    QTextTableFormat format;
    format.setHeaderRowCount(1);
    format.setCellPadding(2);
    format.setCellSpacing(0);
    format.setBorder(0.5);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    QTextTable *table = cursor.insertTable(results.rowCount() + 1, columns, format);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    for (int c = 0; c < columns; ++c)
        table->cellAt(0, c).firstCursorPosition().insertText(
            results.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), bold);
    for (int r = 0; r < results.rowCount(); ++r)
        for (int c = 0; c < columns; ++c)
            table->cellAt(r + 1, c).firstCursorPosition().insertText(
                results.data(results.index(r, c), Qt::DisplayRole).toString());

    document.setPageSize(device->pageLayout().paintRectPixels(device->logicalDpiX()).size());
    const int pages = document.pageCount();
    document.print(device);
    return pages;
}

} // namespace SearchPrint
