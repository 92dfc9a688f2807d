#pragma once

#include "store/categories/categorysums.h"

#include <QChartView>

#include <functional>
#include <optional>

class ChartsPage;
class LedgerConnection;
class QPushButton;

// The 图表 page's chart by category: the income or expense (the page's kind
// field) of the page's month or whole year as horizontal bars, one per top
// category and 未分类, largest at the top. Clicking a category's bar goes
// down to it: its sub-categories and the items filed directly under it;
// 返回上一级 (or Backspace) goes back up. Clicking an item's bar asks for
// its entries of the period (itemChosen). By the keyboard, ↑/↓ pick a bar
// (its figures are the view's description) and Enter chooses it. Drawn when shown, when the page's
// period or kind changes and when the ledger changes, while shown.
class CategoryChart : public QChartView {
    Q_OBJECT
public:
    // `available` says whether the ledger has categories now (asked at each
    // drawing).
    CategoryChart(LedgerConnection *connection, ChartsPage *page, std::function<bool()> available,
                  QWidget *parent = nullptr);

    void redraw();

    // What a bar stands for: a category (an id, or none for 未分类) or an item.
    struct Bar {
        QString label;
        Aggregates::Total total;
        qint64 entries = 0;
        bool isItem = false;
        std::optional<qint64> category; // for a category bar; none: 未分类
        QString item;                   // for an item bar
    };
    // The bars shown, largest first (the top bar first).
    const QList<Bar> &bars() const { return m_bars; }
    // As a click on the bar `index` of bars().
    void choose(int index);
    // Back to the level above; false at the top.
    bool goUp();
    QPushButton *upButton() const { return m_up; }
    // The bar picked by the keyboard, -1 for none.
    int pickedBar() const { return m_picked; }

signals:
    void itemChosen(Aggregates::Kind kind, int year, int month, const QString &item);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Aggregates::Kind kind() const;
    int year() const;
    int month() const;
    void redrawIfShown();
    void pick(int index);

    LedgerConnection *m_connection;
    ChartsPage *m_page;
    std::function<bool()> m_available;
    QPushButton *m_up;
    // The category gone down to: none at the top; `m_inUnfiled` for 未分类.
    std::optional<qint64> m_category;
    bool m_inUnfiled = false;
    CategoryTotals m_totals;
    QList<Bar> m_bars;
    int m_picked = -1;
};
