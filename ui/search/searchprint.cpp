#include "searchprint.h"

#include "searchresultsmodel.h"
#include "searchsummary.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QScreen>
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
    font.setPointSizeF(10);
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
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    for (int r = 0; r < results.rowCount(); ++r)
        for (int c = 0; c < columns; ++c) {
            QTextCursor cell = table->cellAt(r + 1, c).firstCursorPosition();
            // Amounts as the list shows them, to the right.
            if (c == SearchResultsModel::AmountColumn)
                cell.setBlockFormat(right);
            cell.insertText(results.data(results.index(r, c), Qt::DisplayRole).toString());
        }

    // A paginated document is drawn scaled from the screen's resolution to
    // the device's: its pages are the device's printable area at the
    // screen's resolution.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal screenDpi =
        QCoreApplication::testAttribute(Qt::AA_Use96Dpi) || !screen ? 96.0 : screen->logicalDotsPerInch();
    document.setPageSize(device->pageLayout().paintRect(QPageLayout::Point).size() * (screenDpi / 72.0));
    const int pages = document.pageCount();
    document.print(device);
    return pages;
}

} // namespace SearchPrint
