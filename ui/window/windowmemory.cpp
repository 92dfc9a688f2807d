/*
 * Carries a window's layout to and from QSettings. Saving and restoring walk the same child
 * splitters and grid headers and build the same keys, so a change to a key on one side must be
 * made on the other. The grids need their models set before either runs, because column widths are
 * matched by header text.
 */
#include "windowmemory.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QMainWindow>
#include <QSettings>
#include <QSplitter>

namespace {

const QString Geometry = QStringLiteral("window/geometry");

// The grid a header belongs to: its view's name; unnamed views are skipped.
QString gridKey(const QHeaderView *header)
{
    // The model check also protects caption(), which uses the model without testing it.
    if (header->orientation() != Qt::Horizontal || !header->parentWidget() || !header->model())
        return {};
    const QString name = header->parentWidget()->objectName();
    return name.isEmpty() ? QString() : QStringLiteral("columns/") + name;
}

QString caption(const QHeaderView *header, int section)
{
    return header->model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
}

} // namespace

namespace WindowMemory {

bool restore(QMainWindow *window, QSettings &settings)
{
    const QByteArray geometry = settings.value(Geometry).toByteArray();
    // The geometry acts as the gate: if it is absent or rejected, splitters and columns are not
    // touched either.
    if (geometry.isEmpty() || !window->restoreGeometry(geometry))
        return false;
    for (QSplitter *splitter : window->findChildren<QSplitter *>()) {
        const QString key = QStringLiteral("splitters/") + splitter->objectName();
        if (!splitter->objectName().isEmpty() && settings.contains(key))
            splitter->restoreState(settings.value(key).toByteArray());
    }
    for (QHeaderView *header : window->findChildren<QHeaderView *>()) {
        const QString key = gridKey(header);
        if (key.isEmpty())
            continue;
        const QVariantMap widths = settings.value(key).toMap();
        for (int section = 0; section < header->count(); ++section) {
            // A caption with no kept width gives -1 and the column stays as it is; a kept 120
            // resizes it to 120.
            const int width = widths.value(caption(header, section), -1).toInt();
            if (width > 0)
                header->resizeSection(section, width);
        }
    }
    return true;
}

void save(const QMainWindow *window, QSettings &settings)
{
    settings.setValue(Geometry, window->saveGeometry());
    for (const QSplitter *splitter : window->findChildren<QSplitter *>())
        if (!splitter->objectName().isEmpty())
            settings.setValue(QStringLiteral("splitters/") + splitter->objectName(), splitter->saveState());
    for (const QHeaderView *header : window->findChildren<QHeaderView *>()) {
        const QString key = gridKey(header);
        if (key.isEmpty())
            continue;
        QVariantMap widths;
        // Hidden sections report size 0, so they are left out. Columns sharing a caption share one
        // entry, and the last one's width wins.
        for (int section = 0; section < header->count(); ++section)
            if (!header->isSectionHidden(section))
                widths.insert(caption(header, section), header->sectionSize(section));
        settings.setValue(key, widths);
    }
    // Writes the settings out now instead of waiting for QSettings to do it later.
    settings.sync();
}

} // namespace WindowMemory
