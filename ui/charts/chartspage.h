#pragma once

#include "ledgercharts.h"
#include "ledgerreport.h"
#include "store/sqlite/aggregates.h"

#include <QDate>
#include <QWidget>

#include <functional>

#include <array>
#include <functional>

class LedgerConnection;
class QAction;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;

// The charts page (图表): income, expense and surplus by month of a year,
// one kind by item of a month or year, and all years, each chart with a
// table of its figures beside it. The chart shown is
// drawn from the ledger when it is first shown, when its year, month or kind
// changes and when the ledger announces a change; a chart that is not shown
// is only marked out of date and drawn when it comes into view. Hovering a
// bar or a point shows its exact amount; clicking a month bar asks for that
// month's list (showMonthRequested), clicking a year bar shows that year by
// month.
class ChartsPage : public QWidget {
    Q_OBJECT
public:
    enum Chart { ByMonth, ByItem, ByYear };

    // Listens to the connection's changes; the page does not own it.
    ChartsPage(LedgerConnection *connection, const QDate &today, QWidget *parent = nullptr);

    QSpinBox *yearField() const { return m_year; }
    // "全年" (index 0), then "1月" to "12月".
    QComboBox *monthField() const { return m_month; }
    // "支出" (index 0) or "收入", for the chart by item.
    QComboBox *kindField() const { return m_kind; }
    QTabWidget *chartTabs() const { return m_tabs; }
    // A chart's view is named (for a screen reader) by what it shows, in one
    // line, and described by its note; the table beside it holds its figures.
    QChartView *view(Chart chart) const { return m_views[chart]; }
    QTableView *table(Chart chart) const { return m_tables[chart]; }
    // The line under a chart: entries that could not be placed, an empty
    // period, or why the chart could not be drawn.
    QLabel *note(Chart chart) const { return m_notes[chart]; }
    int year() const;
    int month() const; // 0 for the whole year

    // What the charts now show.
    const Aggregates::MonthTotals &monthTotals() const { return m_monthTotals; }
    const Aggregates::ItemTotals &itemTotals() const { return m_itemTotals; }
    const Aggregates::YearTotals &yearTotals() const { return m_yearTotals; }

    // The number of items the chart by item shows before "其他".
    static constexpr int TopItems = 10;

    // 打印报表… (Ctrl+P): the report of the chosen month or year in a print
    // preview; 报表另存为 PDF…: the same report written to a PDF file.
    QAction *printAction() const { return m_printAction; }
    QAction *savePdfAction() const { return m_savePdfAction; }

    // Another feature's chart (budgets against spending) as a tab after the
    // three; it draws itself. The page takes ownership.
    void addChartTab(QChartView *view, const QString &title);
    // What another feature adds to the report of a period (its sections
    // after the items), read when the report is made.
    using ReportSections = std::function<QList<LedgerReport::Section>(int year, int month)>;
    void setReportSections(ReportSections sections) { m_reportSections = std::move(sections); }

    // Whether the ledger has the categories now (asked at each use): the
    // report then groups the period by category, and the button 按分类…
    // (shown then) asks for the period's sums by category.
    void setCategoriesAvailable(std::function<bool()> available);
    QPushButton *categoryButton() const { return m_categoryButton; }

    // Draws the chart shown now from the ledger, whether out of date or not.
    // Errors go to the chart's note line.
    void refresh();
    // Writes the chart shown now as a PNG or an SVG picture (by the file
    // name's ending; PNG otherwise). Throws LedgerError when it cannot be written.
    void exportChart(const QString &path);

signals:
    // 按分类…: the sums by category of the period chosen, of the kind chosen.
    void categorySumsRequested(Aggregates::Kind kind, int year, int month);
    // A month bar was clicked: show that month of income or expense.
    void showMonthRequested(Aggregates::Kind kind, int year, int month);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ledgerChanged();
    void markStale(std::initializer_list<Chart> charts);
    void refreshIfShown();
    // The chart of the tab shown, when it is one of the three.
    bool ownChartShown() const;
    void draw(Chart chart);
    void setChart(Chart chart, QChart *newChart, const QString &note);
    void setFigures(Chart chart, const QString &summary, const LedgerCharts::Table &figures);
    void connectHover(Chart chart);
    void showTip(const QString &text);
    void askExport();
    void printReport();
    void saveReport();

    LedgerConnection *m_connection;
    QSpinBox *m_year = nullptr;
    QComboBox *m_month = nullptr;
    QComboBox *m_kind = nullptr;
    QPushButton *m_exportButton = nullptr;
    QPushButton *m_printButton = nullptr;
    QPushButton *m_categoryButton = nullptr;
    std::function<bool()> m_categoriesAvailable;
    QTabWidget *m_tabs = nullptr;
    std::array<QChartView *, 3> m_views{};
    std::array<QTableView *, 3> m_tables{};
    std::array<QLabel *, 3> m_notes{};
    std::array<bool, 3> m_stale{true, true, true};
    QAction *m_printAction = nullptr;
    QAction *m_savePdfAction = nullptr;
    ReportSections m_reportSections;

    Aggregates::MonthTotals m_monthTotals;
    Aggregates::ItemTotals m_itemTotals;
    Aggregates::YearTotals m_yearTotals;
};
