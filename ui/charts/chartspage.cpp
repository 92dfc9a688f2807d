/*
 * Shows three charts with their figures in tabs, redraws them from the ledger as needed, and
 * exports or reports what is chosen. A change of field or ledger marks charts in m_stale, and
 * refreshIfShown() passes a marked chart to draw() once its tab is in view; draw() reads the sums,
 * then setChart() and setFigures() put them on screen. The sums stay in members because the hover
 * and click handlers read them later. A tab's index doubles as its Chart value, so the three tabs
 * must stay first and in that order; tabs added after them are left to draw themselves.
 */
#include "chartspage.h"

#include "ledgercharts.h"
#include "ledgerreport.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/values/ledgererror.h"
#include "ui/common/errorreport.h"
#include "ui/common/filedialogs.h"
#include "ui/common/namedcombobox.h"
#include "ui/common/spokenname.h"

#include <QAction>
#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardItemModel>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

using namespace Aggregates;

namespace {

// Gives the first series of the asked type in the chart's order, or null when there is none, which
// callers must test.
template<typename Series>
Series *firstSeries(QChart *chart)
{
    for (QAbstractSeries *s : chart->series())
        if (auto *typed = qobject_cast<Series *>(s))
            return typed;
    return nullptr;
}

// A tooltip shows its text as rich text when it looks like markup; the
// text goes in escaped, inside markup of our own, so it always shows as it is.
QString plainTip(const QString &text)
{
    // The style keeps line breaks and runs of spaces, which HTML would otherwise fold together.
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

// Shows a report being read and drawn when that takes longer than half a
// second; the window keeps repainting in between the steps.
class ReportProgress {
public:
    // The steps run from 0 to 4. Reaching 4 would reset and hide the dialog, so a step reported
    // before more work has to stay below it.
    explicit ReportProgress(QWidget *parent) : m_dialog(QStringLiteral("正在制作报表…"), QString(), 0, 4, parent)
    {
        m_dialog.setWindowTitle(QStringLiteral("打印报表"));
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(500);
        // A null button removes the means to cancel: the reading and drawing have no way to stop
        // halfway.
        m_dialog.setCancelButton(nullptr);
    }
    void step(int value)
    {
        m_dialog.setValue(value);
        // Clicks and keys stay queued during this call while painting and other events are
        // handled, so it does not start another command in the middle of a report.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

private:
    QProgressDialog m_dialog;
};

} // namespace

ChartsPage::ChartsPage(LedgerConnection *connection, const QDate &today, QWidget *parent)
    : QWidget(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("chartsPage"));

    auto *controls = new QHBoxLayout;
    auto *yearLabel = new QLabel(QStringLiteral("年份"), this);
    controls->addWidget(yearLabel);
    m_year = new QSpinBox(this);
    m_year->setObjectName(QStringLiteral("chartYear"));
    m_year->setRange(1, 9999);
    m_year->setValue(today.year());
    m_year->setSuffix(QStringLiteral(" 年"));
    // Without this, typing 2024 would announce 2, 20 and 202 on the way, each reading the ledger
    // again; now the value is announced when the edit is finished.
    m_year->setKeyboardTracking(false);
    controls->addWidget(m_year);
    auto *monthLabel = new QLabel(QStringLiteral("月份"), this);
    controls->addWidget(monthLabel);
    m_month = new NamedComboBox(this);
    m_month->setObjectName(QStringLiteral("chartMonth"));
    // 全年 has to come first: month() returns the bare index, so 0 means the whole year and 5 means
    // May. That is also why today's month can be set as the index below.
    m_month->addItem(QStringLiteral("全年"));
    for (int m = 1; m <= 12; ++m)
        m_month->addItem(QStringLiteral("%1月").arg(m));
    m_month->setCurrentIndex(today.month());
    controls->addWidget(m_month);
    auto *kindLabel = new QLabel(QStringLiteral("项目图"), this);
    controls->addWidget(kindLabel);
    m_kind = new NamedComboBox(this);
    m_kind->setObjectName(QStringLiteral("chartKind"));
    // The order matters, since the kind is read from the index and not from the text: index 1 is
    // income.
    m_kind->addItems({LedgerCharts::ExpenseName, LedgerCharts::IncomeName});
    controls->addWidget(m_kind);
    // Each field goes by its label (its buddy), a combo box not by its value.
    SpokenName::labelControl(yearLabel, m_year);
    SpokenName::labelControl(monthLabel, m_month);
    SpokenName::labelControl(kindLabel, m_kind);
    controls->addStretch(1);
    m_exportButton = new QPushButton(QStringLiteral("导出图片…"), this);
    m_exportButton->setObjectName(QStringLiteral("chartExport"));
    controls->addWidget(m_exportButton);
    m_printButton = new QPushButton(QStringLiteral("打印报表…"), this);
    m_printButton->setObjectName(QStringLiteral("chartPrint"));
    controls->addWidget(m_printButton);
    m_categoryButton = new QPushButton(tr("按分类…"), this);
    m_categoryButton->setObjectName(QStringLiteral("chartCategories"));
    m_categoryButton->setVisible(false);
    // Inserting at the export button's own index puts this one just before it.
    controls->insertWidget(controls->indexOf(m_exportButton), m_categoryButton);
    connect(m_categoryButton, &QPushButton::clicked, this, [this] {
        emit categorySumsRequested(m_kind->currentIndex() == 1 ? Aggregates::Kind::Income : Aggregates::Kind::Expense,
                                   year(), month());
    });

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("chartTabs"));
    const QString titles[3] = {QStringLiteral("每月收支"), QStringLiteral("按项目"), QStringLiteral("历年收支")};
    const char *names[3] = {"monthChart", "itemChart", "yearChart"};
    // Each turn builds one tab: chart and table side by side in a splitter, the note below. The
    // counter is at once the tab's index, the Chart value and the place in the three arrays.
    for (int c = 0; c < 3; ++c) {
        auto *tab = new QWidget;
        auto *column = new QVBoxLayout(tab);
        column->setContentsMargins(2, 2, 2, 2);
        auto *split = new QSplitter(Qt::Horizontal, tab);
        split->setChildrenCollapsible(false);
        auto *view = new QChartView(split);
        view->setObjectName(QString::fromLatin1(names[c]));
        view->setRenderHint(QPainter::Antialiasing);
        view->setMinimumSize(320, 200);
        // A chart answers the mouse only (hover, click); Tab passes it by
        // rather than stopping inside a picture it cannot work in, and goes
        // on to the table beside it, where the keys reach every figure.
        view->setFocusPolicy(Qt::ClickFocus);
        auto *table = new QTableView(split);
        table->setObjectName(QString::fromLatin1(names[c]) + QStringLiteral("Table"));
        // The table owns its model. setFigures() casts the model back to this type without a
        // check, so another kind of model must not be set here.
        table->setModel(new QStandardItemModel(table));
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        // Tab then leaves the table instead of stepping through its cells; the arrow keys still
        // move inside it.
        table->setTabKeyNavigation(false);
        table->verticalHeader()->hide();
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        table->setAccessibleName(titles[c] + QStringLiteral("的数值"));
        table->installEventFilter(this);
        split->addWidget(view);
        split->addWidget(table);
        // Extra width goes to the chart, and the table keeps its own.
        split->setStretchFactor(0, 1);
        split->setStretchFactor(1, 0);
        auto *note = new QLabel(tab);
        note->setObjectName(QString::fromLatin1(names[c]) + QStringLiteral("Note"));
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("color: #b03020"));
        note->hide();
        column->addWidget(split, 1);
        column->addWidget(note);
        m_views[std::size_t(c)] = view;
        m_tables[std::size_t(c)] = table;
        m_notes[std::size_t(c)] = note;
        m_tabs->addTab(tab, titles[c]);
    }

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(m_tabs, 1);

    m_printAction = new QAction(QStringLiteral("打印报表…"), this);
    m_printAction->setObjectName(QStringLiteral("printReport"));
    m_printAction->setShortcut(QKeySequence::Print);
    m_savePdfAction = new QAction(QStringLiteral("报表另存为 PDF…"), this);
    m_savePdfAction->setObjectName(QStringLiteral("saveReportPdf"));

    // The signals are connected after the fields have their first values and the tabs exist, so
    // setting up the page draws nothing. A new year affects the charts by month and by item; the
    // chart of all years does not depend on it.
    connect(m_year, &QSpinBox::valueChanged, this, [this] {
        markStale({ByMonth, ByItem});
        refreshIfShown();
    });
    connect(m_month, &QComboBox::currentIndexChanged, this, [this] {
        // The month is used by the chart by item alone, so the other two stay up to date.
        markStale({ByItem});
        refreshIfShown();
    });
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this] {
        markStale({ByItem});
        refreshIfShown();
    });
    // A chart marked while another tab was in front is drawn here, when its own tab is chosen.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { refreshIfShown(); });
    connect(m_exportButton, &QPushButton::clicked, this, &ChartsPage::askExport);
    connect(m_printButton, &QPushButton::clicked, this, &ChartsPage::printReport);
    connect(m_printAction, &QAction::triggered, this, &ChartsPage::printReport);
    connect(m_savePdfAction, &QAction::triggered, this, &ChartsPage::saveReport);
    connect(m_connection, &LedgerConnection::changed, this, &ChartsPage::ledgerChanged);
}

bool ChartsPage::eventFilter(QObject *watched, QEvent *event)
{
    // In a window too small for the page, the scroll area around the pages
    // would bring only the table's current cell into view: the whole table
    // comes into view when it takes the focus.
    auto *table = qobject_cast<QTableView *>(watched);
    if (event->type() == QEvent::FocusIn && table)
        for (QWidget *w = parentWidget(); w; w = w->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(w)) {
                // The margins are half the table's size plus one around its centre, so the area
                // asked for is the whole table: for 400 by 300, 201 and 151 pixels each way.
                // mapTo() needs the table to lie inside the area's widget. The search ends at the
                // nearest scroll area, and the event itself goes on as usual.
                const QPoint centre = table->mapTo(area->widget(), table->rect().center());
                area->ensureVisible(centre.x(), centre.y(), table->width() / 2 + 1, table->height() / 2 + 1);
                break;
            }
    return QWidget::eventFilter(watched, event);
}

int ChartsPage::year() const { return m_year->value(); }
int ChartsPage::month() const { return m_month->currentIndex(); }

void ChartsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshIfShown();
}

void ChartsPage::ledgerChanged()
{
    // All three are marked, but at most the one in view is read now; the others wait until their
    // tabs are opened.
    markStale({ByMonth, ByItem, ByYear});
    refreshIfShown();
}

void ChartsPage::markStale(std::initializer_list<Chart> charts)
{
    for (Chart c : charts)
        m_stale[c] = true;
}

bool ChartsPage::ownChartShown() const
{
    // The index is -1 when there is no current tab, and 3 or more for a tab added by
    // addChartTab(); neither may be used on the three arrays.
    return m_tabs->currentIndex() >= 0 && m_tabs->currentIndex() < int(m_views.size());
}

void ChartsPage::addChartTab(QChartView *view, const QString &title) { m_tabs->addTab(view, title); }

void ChartsPage::refreshIfShown()
{
    if (!ownChartShown())
        return;
    const auto current = Chart(m_tabs->currentIndex());
    // Both conditions are needed: a hidden page reads nothing, and going back to a chart that is
    // up to date costs no query. The mark stays set until a drawing succeeds.
    if (isVisible() && m_stale[current])
        draw(current);
}

void ChartsPage::refresh()
{
    if (ownChartShown())
        draw(Chart(m_tabs->currentIndex()));
}

void ChartsPage::draw(Chart chart)
{
    // Cleared here and set again in the catch, so a chart that failed is tried again at the next
    // refreshIfShown(). When the query throws, the sums, the picture and the table keep what they
    // had.
    m_stale[chart] = false;
    try {
        switch (chart) {
        case ByMonth: {
            m_monthTotals = byMonth(*m_connection, year());
            QString note = m_monthTotals.unreadable.note();
            // Put in front, so the empty period is named first and the note about unreadable
            // entries, if there is one, follows it.
            if (m_monthTotals.isEmpty())
                note.prepend(QStringLiteral("%1没有收支记录。").arg(LedgerCharts::periodText(year(), 0)));
            setChart(chart, LedgerCharts::monthChart(m_monthTotals), note);
            setFigures(chart, LedgerCharts::monthSummary(m_monthTotals), LedgerCharts::monthTable(m_monthTotals));
            break;
        }
        case ByItem: {
            const Kind kind = m_kind->currentIndex() == 1 ? Kind::Income : Kind::Expense;
            // The sums depend on all three fields, which is why a change to any one of them marks
            // this chart.
            m_itemTotals = byItem(*m_connection, kind, year(), month(), TopItems);
            QString note = m_itemTotals.unreadable.note();
            if (m_itemTotals.items.isEmpty())
                note.prepend(QStringLiteral("%1没有%2记录。")
                                 .arg(LedgerCharts::periodText(year(), month()), m_kind->currentText()));
            setChart(chart, LedgerCharts::itemChart(m_itemTotals), note);
            setFigures(chart, LedgerCharts::itemSummary(m_itemTotals), LedgerCharts::itemTable(m_itemTotals));
            break;
        }
        case ByYear: {
            m_yearTotals = byYear(*m_connection);
            QString note = m_yearTotals.unreadable.note();
            if (m_yearTotals.years.isEmpty())
                note.prepend(QStringLiteral("账本中还没有收支记录。"));
            setChart(chart, LedgerCharts::yearChart(m_yearTotals), note);
            setFigures(chart, LedgerCharts::yearSummary(m_yearTotals), LedgerCharts::yearTable(m_yearTotals));
            break;
        }
        }
    } catch (const LedgerError &e) {
        // A chart drawn on its own after a change raises no message box; it
        // says under itself why it shows nothing new.
        m_stale[chart] = true;
        m_notes[chart]->setText(QStringLiteral("图表无法更新：%1").arg(e.message()));
        m_notes[chart]->show();
        m_views[chart]->setAccessibleDescription(m_notes[chart]->text());
    }
}

void ChartsPage::setFigures(Chart chart, const QString &summary, const LedgerCharts::Table &figures)
{
    m_views[chart]->setAccessibleName(summary);
    auto *model = static_cast<QStandardItemModel *>(m_tables[chart]->model());
    // This removes the header labels as well as the rows, so the labels have to be set afterwards.
    model->clear();
    model->setHorizontalHeaderLabels(figures.header);
    for (const QStringList &cells : figures.rows) {
        QList<QStandardItem *> row;
        for (qsizetype c = 0; c < cells.size(); ++c) {
            auto *item = new QStandardItem(cells[c]);
            // The first column names the row; the others are figures.
            item->setTextAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
            row << item;
        }
        // The model takes over the items and deletes them at the next clear().
        model->appendRow(row);
    }
}

void ChartsPage::setChart(Chart chart, QChart *newChart, const QString &note)
{
    QChartView *view = m_views[chart];
    // Replacing a chart hands the old one back to the caller, so it is fetched before the change
    // and deleted after it.
    QChart *old = view->chart();
    view->setChart(newChart);
    delete old;
    m_notes[chart]->setText(note);
    // An empty note hides the line, which also takes away the message of an earlier failed
    // drawing.
    m_notes[chart]->setVisible(!note.isEmpty());
    view->setAccessibleDescription(note);
    // The hover and click connections belong to the old chart's bar sets and went with them, so
    // each new chart has to be connected again.
    connectHover(chart);
}

void ChartsPage::connectHover(Chart chart)
{
    QChart *c = m_views[chart]->chart();
    if (chart == ByItem) {
        auto *bars = firstSeries<QHorizontalBarSeries>(c);
        if (!bars || bars->barSets().isEmpty())
            return;
        // The bars run bottom up: bar i is item size - 1 - i.
        connect(bars->barSets().first(), &QBarSet::hovered, this, [this](bool on, int bar) {
            // With 11 items, bar 10 is the top one and stands for item 11 - 1 - 10 = 0. The sums
            // are read at the time of hovering, so they must match the chart in the view.
            showTip(on ? LedgerCharts::itemTip(m_itemTotals, int(m_itemTotals.items.size()) - 1 - bar) : QString());
        });
        return;
    }
    // Picks the text for a place in the chart by month or by year: the series is 0 or 1 for the
    // bar sets in their order and 2 for the line.
    auto tip = [this, chart](int series, int index) {
        return chart == ByMonth ? LedgerCharts::monthTip(m_monthTotals, series, index)
                                : LedgerCharts::yearTip(m_yearTotals, series, index);
    };
    if (auto *bars = firstSeries<QBarSeries>(c)) {
        const QList<QBarSet *> sets = bars->barSets();
        for (int s = 0; s < sets.size(); ++s) {
            connect(sets[s], &QBarSet::hovered, this,
                    [this, tip, s](bool on, int index) { showTip(on ? tip(s, index) : QString()); });
            connect(sets[s], &QBarSet::clicked, this, [this, chart, s](int index) {
                if (chart == ByMonth) {
                    // The first bar set is income, the other expense. Bars count from 0 and months
                    // from 1, so bar 0 asks for January.
                    emit showMonthRequested(s == 0 ? Kind::Income : Kind::Expense, m_monthTotals.year, index + 1);
                } else if (index >= 0 && index < m_yearTotals.years.size()) {
                    // The year is set while the yearly chart is still in front, so this only marks
                    // the other charts; the change of tab then draws the chart by month once. If
                    // the year was already chosen, nothing is marked and that chart is drawn only
                    // if it was out of date.
                    m_year->setValue(m_yearTotals.years[index].year);
                    m_tabs->setCurrentIndex(ByMonth);
                }
            });
        }
    }
    if (auto *line = firstSeries<QLineSeries>(c)) {
        connect(line, &QLineSeries::hovered, this, [this, tip](const QPointF &point, bool on) {
            // The x value of a point is its index in the series. The reported position may lie
            // between two points, so it is rounded to the nearest: 2.7 gives 3.
            showTip(on ? tip(2, int(std::lround(point.x()))) : QString());
        });
    }
}

void ChartsPage::showTip(const QString &text)
{
    // An empty text stands for leaving a bar or point, so the callers need no call of their own to
    // hide the tip.
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(QCursor::pos(), plainTip(text), m_tabs->currentWidget());
}

void ChartsPage::exportChart(const QString &path)
{
    // In the page's own tabs the view lies inside a splitter and comes from the array; an added
    // tab is itself the view, so the cast finds it. Any other widget gives null and the error
    // below.
    auto *view = ownChartShown() ? m_views[std::size_t(m_tabs->currentIndex())]
                                 : qobject_cast<QChartView *>(m_tabs->currentWidget());
    if (!view)
        throw LedgerError(LedgerError::Kind::State, QStringLiteral("这一页没有可以导出的图表。"));
    const bool svg = QFileInfo(path).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0;
    // The data goes to a temporary file that takes the target's place at commit(), so a throw
    // before that leaves an existing picture as it was.
    QSaveFile file(path);
    // The error text is read when this is called, not here, so it tells of the step that has just
    // failed.
    auto fail = [&] {
        return LedgerError(LedgerError::Kind::ReadOnly,
                           QStringLiteral("无法保存图片“%1”：%2。").arg(path, file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly))
        throw fail();
    if (svg) {
        QSvgGenerator generator;
        generator.setOutputDevice(&file);
        generator.setSize(view->size());
        // The view box has the same size as the picture, so one unit of the drawing is one pixel
        // of the view.
        generator.setViewBox(QRect(QPoint(0, 0), view->size()));
        generator.setTitle(m_tabs->tabText(m_tabs->currentIndex()));
        QPainter painter;
        if (!painter.begin(&generator))
            throw fail();
        view->render(&painter);
        // The painter must end before commit(), since the SVG's closing part is written at that
        // point.
        painter.end();
    } else if (!view->grab().save(&file, "PNG")) {
        throw fail();
    }
    if (!file.commit())
        throw fail();
}

void ChartsPage::askExport()
{
    const QString name = QStringLiteral("%1.png").arg(m_tabs->tabText(m_tabs->currentIndex()));
    QString filter;
    QString path = FileDialogs::saveFile(this, FileDialogs::Kind::Picture, QStringLiteral("导出图片"), name,
                                         QStringLiteral("PNG 图片 (*.png);;SVG 矢量图 (*.svg)"), &filter);
    if (path.isEmpty())
        return;
    // A name typed without an ending gets that of the filter chosen, and this must come before
    // exportChart(), which picks the format from the ending. “图” with the SVG filter becomes
    // “图.svg”; without a filter naming svg it becomes a PNG.
    if (QFileInfo(path).suffix().isEmpty())
        path += filter.contains(QLatin1String("svg")) ? QStringLiteral(".svg") : QStringLiteral(".png");
    ErrorReport::guard([&] { exportChart(path); });
}

void ChartsPage::printReport()
{
    ErrorReport::guard([this] {
        LedgerReport::Data data;
        {
            // The inner block closes the progress dialog before the preview opens, while the data
            // outlives it for the painting.
            ReportProgress progress(this);
            data = LedgerReport::collect(
                *m_connection, year(), month(), [&](int s) { progress.step(s); },
                m_categoriesAvailable && m_categoriesAvailable());
            // Added after collect(), whose result replaces the whole of data and would wipe out
            // sections set earlier.
            if (m_reportSections)
                data.sections = m_reportSections(year(), month());
        }
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        printer.setDocName(QStringLiteral("收支报表 %1").arg(LedgerCharts::periodText(data.year, data.month)));
        QPrintPreviewDialog preview(&printer, this);
        preview.setObjectName(QStringLiteral("reportPreview"));
        preview.setWindowTitle(QStringLiteral("打印报表 - %1").arg(LedgerCharts::periodText(data.year, data.month)));
        // The preview asks for painting again when its settings change, and each time the same
        // data is used without reading the ledger. The inner guard is there because this runs from
        // within Qt's event handling, where an exception must not escape. The reference to data
        // stays valid, as exec() returns before data goes out of scope.
        connect(&preview, &QPrintPreviewDialog::paintRequested, this,
                [&data](QPrinter *p) { ErrorReport::guard([&] { LedgerReport::paint(data, p); }); });
        preview.exec();
    });
}

void ChartsPage::saveReport()
{
    const QString name = QStringLiteral("收支报表 %1.pdf").arg(LedgerCharts::periodText(year(), month()));
    QString path = FileDialogs::saveFile(this, FileDialogs::Kind::Report, QStringLiteral("报表另存为 PDF"), name,
                                         QStringLiteral("PDF 文件 (*.pdf)"));
    if (path.isEmpty())
        return;
    // Only a name without any ending gets .pdf; another ending is left as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    ErrorReport::guard([&] {
        ReportProgress progress(this);
        LedgerReport::Data data = LedgerReport::collect(
            *m_connection, year(), month(), [&](int s) { progress.step(s); },
            m_categoriesAvailable && m_categoriesAvailable());
        if (m_reportSections)
            data.sections = m_reportSections(year(), month());
        // Reported before the file is written, so the dialog stays up during savePdf(): 3 is still
        // below its maximum of 4.
        progress.step(3);
        LedgerReport::savePdf(data, path);
    });
}

void ChartsPage::setCategoriesAvailable(std::function<bool()> available)
{
    m_categoriesAvailable = std::move(available);
    // An empty function counts as no categories: the test stops before the call and the button
    // stays hidden. The reports ask the stored function again each time they are made.
    m_categoryButton->setVisible(m_categoriesAvailable && m_categoriesAvailable());
}
