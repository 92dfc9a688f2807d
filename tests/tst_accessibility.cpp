// What a screen reader finds in the window (the accessible tree Qt gives
// AT-SPI: names, roles, values, reading order) and the paths a keyboard
// user takes: an income entry from the menu to the file, a statistics
// press, and the grid's keys.
#include "tests/support/ledgerfixture.h"
#include "tests/support/typing.h"
#include "ui/about/aboutwindow.h"
#include "ui/charts/chartspage.h"
#include "ui/editors/calculatorpopup.h"
#include "ui/editors/calendarpopup.h"
#include "ui/editors/dbcalcedit.h"
#include "ui/editors/dbdateedit.h"
#include "ui/editors/dbnavigator.h"
#include "ui/grid/dbgrid.h"
#include "ui/grid/gridmodel.h"
#include "ui/grid/gridview.h"
#include "ui/grid/gridviewaccessible.h"
#include "ui/grid/groupbybox.h"
#include "ui/pages/ledgerpage.h"
#include "ui/pages/statisticspage.h"
#include "ui/window/mainwindow.h"

#include <QAccessible>
#include <QApplication>
#include <QCalendarWidget>
#include <QChartView>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

MainWindowOptions optionsFor(const LedgerFixture &fixture)
{
    MainWindowOptions o;
    o.databaseName = fixture.path();
    o.today = [] { return QDate(2024, 3, 5); };
    return o;
}

QAccessibleInterface *spoken(QObject *object)
{
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(object);
    return i;
}

QString nameOf(QObject *object)
{
    QAccessibleInterface *i = spoken(object);
    return i ? i->text(QAccessible::Name) : QStringLiteral("<none>");
}

// Visits an accessible subtree, parents before children, in reading order.
void walk(QAccessibleInterface *node, const std::function<void(QAccessibleInterface *)> &visit, int depth = 0)
{
    if (!node || depth > 30)
        return;
    visit(node);
    for (int c = 0; c < node->childCount(); ++c)
        walk(node->child(c), visit, depth + 1);
}

// The accessible children of an object, by objectName, in reading order.
QStringList childOrder(QObject *parent)
{
    QStringList names;
    QAccessibleInterface *i = spoken(parent);
    for (int c = 0; c < i->childCount(); ++c)
        if (QObject *o = i->child(c)->object())
            names << o->objectName();
    return names;
}

// Presses a key on whatever has the focus, as the keyboard does.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *target = QApplication::activePopupWidget();
    if (!target || target->isAncestorOf(QApplication::focusWidget()))
        target = QApplication::focusWidget();
    QVERIFY(target);
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

// Tabs (forward or back) until `target` has the focus; fails after 30 stops.
bool tabTo(QWidget *target, bool back = false)
{
    for (int stop = 0; stop < 30; ++stop) {
        if (QApplication::focusWidget() == target)
            return true;
        QTest::keyClick(QApplication::focusWidget(), back ? Qt::Key_Backtab : Qt::Key_Tab,
                        back ? Qt::ShiftModifier : Qt::NoModifier);
    }
    return QApplication::focusWidget() == target;
}

// Chooses a menu bar item by its access key, then the entry `action` in it
// with the arrow keys and Enter.
bool chooseFromMenu(MainWindow &window, int accessKey, QAction *action)
{
    QTest::keyClick(&window, Qt::Key(accessKey), Qt::AltModifier);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu)
        return false;
    for (int step = 0; step < 8 && menu->activeAction() != action; ++step)
        QTest::keyClick(menu, Qt::Key_Down);
    if (menu->activeAction() != action)
        return false;
    QTest::keyClick(menu, Qt::Key_Return);
    return true;
}

// Records every focus the application hands out: to which widget, and
// whether that widget could be seen and used at that moment.
class FocusRecorder : public QObject {
public:
    struct Focus {
        QPointer<QWidget> widget;
        QString name;
        bool usable;
    };

    FocusRecorder() { qApp->installEventFilter(this); }
    ~FocusRecorder() override { qApp->removeEventFilter(this); }

    // The focuses since the last call.
    QList<Focus> take() { return std::exchange(m_seen, {}); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            m_seen.append({w, w->objectName() + QLatin1Char(':') + QString::fromLatin1(w->metaObject()->className()),
                           w->isVisible() && w->isEnabled()});
        }
        return false;
    }

private:
    QList<Focus> m_seen;
};

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    // Every field of a ledger page goes by its label; the grid, its footer
    // and the group-by strip say what they are; no control that takes the
    // focus is nameless or named after its box.
    void ledgerPageTree_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("dateName");
        QTest::addColumn<QString>("itemName");
        QTest::addColumn<QString>("footer");
        QTest::addColumn<QString>("list");
        QTest::newRow("income") << 0 << "进帐时间"
                                << "进帐项"
                                << "合计 本次进帐 1700.5"
                                << "收入明细表 — 全部 2 条";
        QTest::newRow("expense") << 1 << "消费时间"
                                 << "消费项"
                                 << "合计 消费金额 350"
                                 << "消费明细表 — 全部 1 条";
    }
    void ledgerPageTree()
    {
        QFETCH(int, page);
        QFETCH(QString, dateName);
        QFETCH(QString, itemName);
        QFETCH(QString, footer);
        QFETCH(QString, list);
        LedgerFixture fixture;
        fixture.addIncome(1500, "2024-02-03", "工资", "二月");
        fixture.addIncome(200.5, "2024-02-10", "奖金", QVariant());
        fixture.addExpense(350, "2024-02-11", "书", QVariant());
        MainWindow window(optionsFor(fixture));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.pages()->setCurrentIndex(page);
        LedgerPage *p = page == 0 ? window.incomePage() : window.expensePage();
        const LedgerPageDesign &d = p->design();

        struct Expect {
            QString object;
            QAccessible::Role role;
            QString name;
        };
        const QList<Expect> expected = {
            {d.amountEditName, QAccessible::EditableText, "本次金额"},
            {d.dateEditName, QAccessible::EditableText, dateName},
            {d.itemEditName, QAccessible::EditableText, itemName},
            {d.remarkEditName, QAccessible::EditableText, "备注"},
            {d.yearFieldName, QAccessible::EditableText, "年"},
            {d.filterButtonName, QAccessible::Button, "显示"},
            {"insertButton", QAccessible::Button, "添加"},
            {"postButton", QAccessible::Button, "保存"},
            {d.gridViewName, QAccessible::Table, list}, // a table while not grouped, a tree while grouped
            {"gridFooter", QAccessible::Client, footer},
            {"groupByBox", QAccessible::Client, "拖动列标题到此处按该列分组"},
        };
        for (const Expect &e : expected) {
            auto *w = p->findChild<QWidget *>(e.object);
            QVERIFY2(w, qPrintable(e.object));
            QAccessibleInterface *i = spoken(w);
            QCOMPARE(i->text(QAccessible::Name), e.name);
            QCOMPARE(i->role(), e.role);
        }
        // The navigator's picture buttons: named by their hints, described
        // by what they do, never by the name again (a reader says both).
        for (DbNavigator::Button b :
             {DbNavigator::Insert, DbNavigator::Delete, DbNavigator::Post, DbNavigator::Cancel}) {
            QAccessibleInterface *button = spoken(p->navigator()->button(b));
            const QString name = button->text(QAccessible::Name), description = button->text(QAccessible::Description);
            QVERIFY2(!description.isEmpty() && description != name && !description.startsWith(name),
                     qPrintable(name + QLatin1Char('/') + description));
        }
        // The month box: the focus is on its line, which goes by "月".
        QWidget *month = p->monthField();
        month->setFocus();
        QCOMPARE(nameOf(QApplication::focusWidget()), QStringLiteral("月"));
        // The label is the field's "labelled by" relation as well.
        const auto labels = spoken(p->findChild<QWidget *>(d.amountEditName))->relations(QAccessible::Label);
        QVERIFY(!labels.isEmpty());
        QCOMPARE(labels.first().first->object(), p->findChild<QLabel *>("amountLabel"));

        // Nothing that takes the focus is nameless or named after its box.
        // (The list's box title is the grid's own name.)
        const QStringList boxes{d.entryBoxCaption};
        QStringList faults;
        walk(spoken(p), [&](QAccessibleInterface *i) {
            auto *w = qobject_cast<QWidget *>(i->object());
            if (!w || !w->isVisible() || qobject_cast<QComboBox *>(w) || !(w->focusPolicy() & Qt::TabFocus))
                return;
            const QString name = i->text(QAccessible::Name);
            if (name.isEmpty() || boxes.contains(name))
                faults << w->objectName() + QLatin1Char('=') + name;
        });
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String(", "))));

        // The header's filter arrows are buttons in the tree, named after
        // their columns; pressing one opens the column's value list.
        QStringList filters;
        QAccessibleInterface *filterButton = nullptr;
        auto findFilters = [&] {
            filters.clear();
            filterButton = nullptr;
            walk(spoken(p->grid()), [&](QAccessibleInterface *i) {
                if (i->role() == QAccessible::Button && i->text(QAccessible::Name).startsWith(QStringLiteral("筛选 "))
                    && !i->state().invisible) {
                    filters << i->text(QAccessible::Name);
                    if (!filterButton)
                        filterButton = i;
                }
            });
            return filters.size();
        };
        // They follow the page's layout on the next pass of the event loop.
        // (An arrow scrolled out of view, the wide remark's, has none.)
        QTRY_VERIFY2(findFilters() >= 3, qPrintable(filters.join(',')));
        QCOMPARE(filters.mid(0, 3),
                 (QStringList{QStringLiteral("筛选 ") + d.amountField, QStringLiteral("筛选 ") + d.itemHeader,
                              QStringLiteral("筛选 ") + d.dateField}));
        filterButton->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(QApplication::activePopupWidget());
        QCOMPARE(QApplication::activePopupWidget()->objectName(), QStringLiteral("gridFilterPopup"));
        QApplication::activePopupWidget()->close();

        // Grouped, the strip reads its columns.
        p->grid()->groupBy(1);
        QCOMPARE(nameOf(p->grid()->groupByBox()), QStringLiteral("分组: ") + itemName);
    }

    // The grouped list, as a screen reader walks it: named as the flat one
    // is; the headers of the columns shown; each group row one cell across
    // them, expandable; each entry a cell per shown column, none for the
    // grouped column hidden on screen; every cell with a place on screen.
    // Focus and selection events name the cell they are about.
    void groupedListTree_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QStringList>("rows"); // each row's cells, joined by '|'
        QTest::newRow("income") << 0 << QStringList{"本次进帐", "进帐时间", "备注"}
                                << QStringList{"进帐项 : 工资  (2 条，合计 1800)", "1500|2024-02-03|二月",
                                               "300|2024-02-20|", "进帐项 : 奖金  (1 条，合计 200.5)",
                                               "200.5|2024-02-10|"};
        QTest::newRow("expense") << 1 << QStringList{"消费金额", "消费日期", "备注"}
                                 << QStringList{"消费项 : 书  (1 条，合计 350)", "350|2024-02-11|"};
    }
    void groupedListTree()
    {
        QFETCH(int, page);
        QFETCH(QStringList, headers);
        QFETCH(QStringList, rows);
        LedgerFixture fixture;
        fixture.addIncome(1500, "2024-02-03", "工资", "二月");
        fixture.addIncome(200.5, "2024-02-10", "奖金", QVariant());
        fixture.addIncome(300, "2024-02-20", "工资", QVariant());
        fixture.addExpense(350, "2024-02-11", "书", QVariant());
        MainWindow window(optionsFor(fixture));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.pages()->setCurrentIndex(page);
        LedgerPage *p = page == 0 ? window.incomePage() : window.expensePage();
        DbGrid *grid = p->grid();
        grid->groupBy(1);
        grid->expandAll();
        QAbstractItemView *view = grid->view();
        QVERIFY(view == grid->treeView());
        QAccessibleInterface *tree = spoken(view);
        QCOMPARE(tree->role(), QAccessible::Tree);
        QCOMPARE(tree->text(QAccessible::Name), p->listTitle()); // the list box's title
        QVERIFY(p->listTitle().startsWith(p->design().listBoxCaption));

        QAccessibleTableInterface *table = tree->tableInterface();
        QVERIFY(table);
        QCOMPARE(table->columnCount(), headers.size());
        QCOMPARE(table->rowCount(), rows.size());
        QCOMPARE(
            tree->childCount(), headers.size() + [&] {
                int cells = 0;
                for (const QString &r : rows)
                    cells += int(r.split('|').size());
                return cells;
            }());
        for (int c = 0; c < headers.size(); ++c) {
            QCOMPARE(tree->child(c)->role(), QAccessible::ColumnHeader);
            QCOMPARE(tree->child(c)->text(QAccessible::Name), headers[c]);
            QCOMPARE(table->columnDescription(c), headers[c]);
        }
        const QRect onScreen(view->viewport()->mapToGlobal(QPoint(0, 0)), view->viewport()->size());
        int child = int(headers.size());
        for (int r = 0; r < rows.size(); ++r) {
            const QStringList cells = rows[r].split('|');
            for (int c = 0; c < cells.size(); ++c, ++child) {
                QAccessibleInterface *cell = tree->child(child);
                QVERIFY(cell);
                QCOMPARE(cell->role(), QAccessible::TreeItem);
                QCOMPARE(cell->text(QAccessible::Name), cells[c]);
                QCOMPARE(tree->indexOfChild(cell), child);
                QCOMPARE(cell->parent()->object(), view);
                QVERIFY2(onScreen.intersects(cell->rect()) && !cell->state().invisible, qPrintable(cells[c]));
                QAccessibleTableCellInterface *place = cell->tableCellInterface();
                QCOMPARE(place->rowIndex(), r);
                QCOMPARE(place->columnIndex(), c);
                QCOMPARE(place->columnExtent(), cells.size() == 1 ? int(headers.size()) : 1);
                QCOMPARE(table->cellAt(r, c), cell);
                QCOMPARE(cell->state().expandable, cells.size() == 1);
            }
            if (cells.size() == 1) // every column of a group row is its one cell
                QCOMPARE(table->cellAt(r, int(headers.size()) - 1), tree->child(child - 1));
        }

        // A group folds by its action, and the rows follow.
        QAccessibleInterface *firstGroup = tree->child(int(headers.size()));
        QVERIFY(firstGroup->state().expanded);
        firstGroup->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(firstGroup->state().collapsed);
        int entriesOfFirst = 0;
        while (entriesOfFirst + 1 < rows.size() && rows[entriesOfFirst + 1].contains('|'))
            ++entriesOfFirst;
        QCOMPARE(table->rowCount(), rows.size() - entriesOfFirst);
        firstGroup->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(table->rowCount(), rows.size());

        // The focus on an entry's cell: the child the focus event names
        // (GridViewAccessible::childIndex, as GridView sends it) is that cell,
        // and so is the tree's focus child.
        view->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return view->hasFocus(); }));
        const QModelIndex entry = view->model()->index(0, 2, view->model()->index(0, 0));
        view->setCurrentIndex(entry);
        QAccessibleInterface *heard = tree->child(GridViewAccessible::childIndex(grid->treeView(), entry));
        QVERIFY(heard);
        QCOMPARE(heard->text(QAccessible::Name), entry.data().toString());
        const QModelIndex group = view->model()->index(0, 3);
        heard = tree->child(GridViewAccessible::childIndex(grid->treeView(), group));
        QVERIFY(heard);
        QCOMPARE(heard->text(QAccessible::Name), group.siblingAtColumn(0).data().toString());
        QVERIFY(tree->focusChild());
        QCOMPARE(tree->focusChild()->text(QAccessible::Name), entry.data().toString());
        QVERIFY(tree->focusChild()->state().focused);
    }

    // The statistics page: the fields by their words, each "确定" by its
    // caption (what voice control is told to press) with its box's question
    // as its description, and each result read with its caption, caption first.
    void statisticsTree()
    {
        LedgerFixture fixture;
        fixture.addIncome(100, "2024-03-01", "工资", QVariant());
        fixture.addExpense(2570758.62, "2024-03-02", "房", QVariant());
        MainWindow window(optionsFor(fixture));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.pages()->setCurrentWidget(window.statisticsPage());
        StatisticsPage *s = window.statisticsPage();

        QCOMPARE(s->monthButton()->text(), QStringLiteral("确定"));
        QCOMPARE(s->yearButton()->text(), QStringLiteral("确定"));
        for (auto [button, description] : {std::pair{s->monthButton(), "月统计：计算所选年月的收入、支出和盈余"},
                                           {s->yearButton(), "年统计：计算所选年份的收入、支出和盈余"}}) {
            QCOMPARE(nameOf(button), QStringLiteral("确定"));
            QCOMPARE(spoken(button)->text(QAccessible::Description), QString::fromUtf8(description));
            QCOMPARE(spoken(button)->role(), QAccessible::Button);
        }
        for (auto [field, name] :
             {std::pair{s->monthYearField(), "年"}, {s->monthField(), "月"}, {s->yearField(), "年"}}) {
            field->setFocus();
            QCOMPARE(nameOf(QApplication::focusWidget()), QString::fromUtf8(name));
        }
        // An empty result goes by its caption alone, never by its box.
        QCOMPARE(nameOf(s->findChild<QLabel *>("l3")), QStringLiteral("盈余"));

        s->overallButton()->setFocus();
        press(Qt::Key_Return);
        QCOMPARE(s->findChild<QLabel *>("l3")->text(), QStringLiteral("-2570658.62"));
        QCOMPARE(nameOf(s->findChild<QLabel *>("l3")), QStringLiteral("盈余: -2570658.62"));
        QCOMPARE(nameOf(s->findChild<QLabel *>("l1")), QStringLiteral("您自使用本软件以来,总共入账(收入): 100"));

        const QStringList order = childOrder(s->findChild<QGroupBox *>("RzGroupBox7"));
        for (auto [caption, result] : {std::pair{"Label15", "m1"}, {"Label16", "m2"}, {"Label17", "m3"}})
            QCOMPARE(order.indexOf(QLatin1String(result)), order.indexOf(QLatin1String(caption)) + 1);
    }

    // A result whose sum left entries out carries the note as its
    // description, in words that stand alone, and the note labels it; the
    // note goes by its own text. A complete result has no description.
    void statisticsNotes_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("results");
        QTest::addColumn<QStringList>("notes");
        const QString incomeAmount = QStringLiteral("不含 1 条金额无法识别的记录，已在“收入进帐”页的列表中标红");
        const QString expenseDate = QStringLiteral("不含 1 条日期无法识别的记录，已在“消费记账”页的列表中标红");
        QTest::newRow("总账统计") << "Button3" << QStringList{"l1", "l2", "l3"}
                                  << QStringList{incomeAmount, QString(),
                                                 QStringLiteral("盈余没有算入 1 条无法识别的记录：收入 1 条")};
        QTest::newRow("月统计") << "Button1" << QStringList{"m1", "m2", "m3"}
                                << QStringList{incomeAmount, expenseDate,
                                               QStringLiteral("盈余没有算入 2 条无法识别的记录：收入 1 条、支出 1 条")};
        QTest::newRow("年统计") << "Button2" << QStringList{"y1", "y2", "y3"}
                                << QStringList{incomeAmount, expenseDate,
                                               QStringLiteral("盈余没有算入 2 条无法识别的记录：收入 1 条、支出 1 条")};
    }
    void statisticsNotes()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, results);
        QFETCH(QStringList, notes);
        LedgerFixture fixture;
        fixture.addIncome(100, "2024-03-01", "工资", QVariant());
        fixture.addIncome("abc", "2024-03-02", "奖金", QVariant());
        fixture.addExpense(30, "2024-03-02", "书", QVariant());
        fixture.addExpense(5, "三月", "书", QVariant());
        MainWindow window(optionsFor(fixture));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.pages()->setCurrentWidget(window.statisticsPage());
        StatisticsPage *s = window.statisticsPage();
        s->findChild<QPushButton *>(button)->setFocus();
        press(Qt::Key_Return);

        for (int r = 0; r < 3; ++r) {
            auto *result = s->findChild<QLabel *>(results[r]);
            QAccessibleInterface *heard = spoken(result);
            QVERIFY2(!result->text().isEmpty(), qPrintable(results[r]));
            QCOMPARE(heard->text(QAccessible::Description), notes[r]);
            auto *note = s->findChild<QLabel *>(results[r] + QStringLiteral("Note"));
            QCOMPARE(note->isVisible(), !notes[r].isEmpty());
            if (notes[r].isEmpty())
                continue;
            // On screen the note stands in brackets beside its result.
            QCOMPARE(note->text(), QStringLiteral("（") + notes[r] + QStringLiteral("）"));
            QCOMPARE(nameOf(note), note->text());
            QList<QObject *> labels;
            for (const auto &relation : heard->relations(QAccessible::Label))
                labels << relation.first->object();
            QVERIFY2(labels.contains(note), qPrintable(results[r]));
            const auto labelled = spoken(note)->relations(QAccessible::Labelled);
            QCOMPARE(labelled.size(), 1);
            QCOMPARE(labelled.first().first->object(), result);
        }
    }

    // The About window is a dialog named by its caption, its pictures
    // pictures that say what they show, and every text is heard.
    void aboutTree()
    {
        AboutWindow about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QAccessibleInterface *window = spoken(&about);
        QCOMPARE(window->role(), QAccessible::Dialog);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("关于Tindrel"));
        for (QLabel *picture : {about.productPicture, about.makerPicture}) {
            QCOMPARE(spoken(picture)->role(), QAccessible::Graphic);
            QVERIFY2(nameOf(picture).startsWith(QStringLiteral("像素画：")), qPrintable(nameOf(picture)));
        }
        QVERIFY(nameOf(about.productPicture) != nameOf(about.makerPicture));
        QStringList heard;
        walk(window, [&](QAccessibleInterface *i) { heard << i->text(QAccessible::Name); });
        for (QLabel *label :
             {about.productName, about.editionLabel, about.versionLabel, about.sponsorLabel, about.makerLabel})
            QVERIFY2(heard.contains(label->text()), qPrintable(label->text()));
        QCOMPARE(nameOf(about.visitButton), QStringLiteral("访问我们"));
    }

    // The page 图表: its fields go by their labels; each chart is named by
    // what it shows, with its note as description, and its values can be
    // heard cell by cell in the table beside it, which Tab reaches.
    void chartsTree_data()
    {
        QTest::addColumn<int>("chart");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("每月收支") << int(ChartsPage::ByMonth)
                                  << "2024年 每月收支：全年收入 1700.8，支出 430，盈余 1270.8"
                                  << QStringList{"月份", "收入", "支出", "盈余"} << 13 << 2
                                  << QStringList{"3月", "1700.5", "350", "1350.5"};
        QTest::newRow("按项目") << int(ChartsPage::ByItem)
                                << "2024年3月 支出按项目：1 个项目，合计 350，最多的是“房租” 350"
                                << QStringList{"项目", "笔数", "金额"} << 2 << 0 << QStringList{"房租", "1", "350"};
        QTest::newRow("历年收支") << int(ChartsPage::ByYear)
                                  << "历年收支：2023年至2024年，收入合计 1700.8，支出合计 442.34"
                                  << QStringList{"年份", "收入", "支出", "盈余"} << 2 << 0
                                  << QStringList{"2023年", "0", "12.34", "-12.34"};
    }
    void chartsTree()
    {
        QFETCH(int, chart);
        QFETCH(QString, summary);
        QFETCH(QStringList, headers);
        QFETCH(int, rows);
        QFETCH(int, row);
        QFETCH(QStringList, cells);
        LedgerFixture fixture;
        fixture.addIncome("1500", "2024-03-02", "工资", "");
        fixture.addIncome("200.5", "2024-03-20", "奖金", "");
        fixture.addIncome("0.3", "2024-07-01", "利息", "");
        fixture.addExpense("350", "2024-03-05", "房租", "");
        fixture.addExpense("80", "2024-12-31", "餐饮", "");
        fixture.addExpense("12.34", "2023-05-06", "书", "");
        fixture.addExpense("1", "", "书", "");
        MainWindow window(optionsFor(fixture));
        window.resize(1000, 640);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        ChartsPage *page = window.chartsPage();
        window.pages()->setCurrentWidget(page);
        page->chartTabs()->setCurrentIndex(chart);

        // The fields, by their labels (the label being the buddy), with
        // their values as values.
        for (auto [field, name, value] :
             {std::tuple<QWidget *, const char *, const char *>{page->yearField(), "年份", "2024 年"},
              {page->monthField(), "月份", "3月"},
              {page->kindField(), "项目图", "支出"}}) {
            QAccessibleInterface *i = spoken(field);
            QCOMPARE(i->text(QAccessible::Name), QString::fromUtf8(name));
            QCOMPARE(i->text(QAccessible::Value), QString::fromUtf8(value));
            const auto labels = i->relations(QAccessible::Label);
            QVERIFY(!labels.isEmpty());
            QCOMPARE(qobject_cast<QLabel *>(labels.first().first->object())->text(), QString::fromUtf8(name));
        }

        QChartView *view = page->view(ChartsPage::Chart(chart));
        QCOMPARE(nameOf(view), summary);
        QCOMPARE(spoken(view)->text(QAccessible::Description),
                 QStringLiteral("注意：1 条记录的日期为空或无法识别，不属于任何年月，未计入。"));

        QTableView *table = page->table(ChartsPage::Chart(chart));
        QVERIFY(table->isVisible());
        page->yearField()->setFocus(Qt::TabFocusReason);
        QVERIFY(tabTo(table));
        QAccessibleInterface *heard = spoken(table);
        QCOMPARE(heard->role(), QAccessible::Table);
        QCOMPARE(heard->text(QAccessible::Name), page->chartTabs()->tabText(chart) + QStringLiteral("的数值"));
        QAccessibleTableInterface *grid = heard->tableInterface();
        QCOMPARE(grid->rowCount(), rows);
        QCOMPARE(grid->columnCount(), headers.size());
        for (int c = 0; c < headers.size(); ++c) {
            QCOMPARE(grid->columnDescription(c), headers[c]);
            QCOMPARE(grid->cellAt(row, c)->text(QAccessible::Name), cells[c]);
        }
        // The table follows the chart.
        fixture.addExpense("20", "2024-03-06", "房租", "");
        fixture.addExpense("20", "2023-03-06", "书", "");
        window.connection()->announceChange({QStringLiteral("expen")});
        QTRY_VERIFY(nameOf(view) != summary);
        QVERIFY(grid->cellAt(row, headers.size() - 1)->text(QAccessible::Name) != cells.last());
    }

    // The drop-downs, while open, hang in the window's accessible tree
    // under their fields' drop-down buttons, as a screen reader walks it:
    // the calculator's keys by name, the calendar's days as full dates,
    // the chosen day and today said so, the focused day named in full.
    void dropDownsInTheTree()
    {
        LedgerFixture fixture;
        fixture.addIncome(10, "2024-03-01", "工资", QVariant());
        MainWindow window(optionsFor(fixture));
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QAccessibleInterface *root = spoken(&window);
        // The interfaces a walk from the window meets, by their objects.
        auto reachable = [&] {
            QList<QAccessibleInterface *> found;
            walk(root, [&](QAccessibleInterface *i) { found << i; });
            return found;
        };
        auto reached = [&](QObject *object) {
            const auto all = reachable();
            return std::any_of(all.begin(), all.end(), [&](QAccessibleInterface *i) { return i->object() == object; });
        };
        // Up from a drop-down's key, the parents lead back to the window.
        auto leadsToWindow = [&](QAccessibleInterface *i) {
            for (int up = 0; i && up < 30; ++up, i = i->parent())
                if (i->object() == &window)
                    return true;
            return false;
        };

        auto *amount = window.incomePage()->findChild<DbCalcEdit *>("cxDBCalcEdit1");
        QAccessibleInterface *button = spoken(amount->dropDownButton());
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("打开计算器"));
        QCOMPARE(button->role(), QAccessible::ButtonDropDown);
        QCOMPARE(button->childCount(), 0);
        amount->setFocus();
        press(Qt::Key_Down, Qt::AltModifier);
        QWidget *popup = QApplication::activePopupWidget();
        QVERIFY(popup);
        QVERIFY(button->state().expanded);
        QVERIFY(reached(popup));
        QCOMPARE(nameOf(popup), QStringLiteral("计算器"));
        QCOMPARE(spoken(popup)->role(), QAccessible::Window);
        QStringList keys;
        walk(root, [&](QAccessibleInterface *i) {
            if (i->role() == QAccessible::Button && popup->isAncestorOf(qobject_cast<QWidget *>(i->object())))
                keys << i->text(QAccessible::Name);
        });
        for (const char *key : {"加", "减", "乘", "除", "等于", "退格", "清除", "小数点", "0", "9"})
            QVERIFY2(keys.contains(QString::fromUtf8(key)), key);
        QVERIFY(leadsToWindow(spoken(popup->findChild<QPushButton *>("equals"))));
        QCOMPARE(nameOf(popup->findChild<QLineEdit *>("display")), QStringLiteral("计算结果"));
        // The focused pop-up says the result shown, as it changes.
        QCOMPARE(QApplication::focusWidget(), popup);
        QCOMPARE(spoken(popup)->text(QAccessible::Description), QStringLiteral("计算结果 10"));
        QTest::keyClicks(popup, "+2.5");
        QCOMPARE(spoken(popup)->text(QAccessible::Description), QStringLiteral("计算结果 2.5"));
        press(Qt::Key_Escape);
        QVERIFY(!reached(popup));
        QVERIFY(!button->state().expanded);

        auto *date = window.incomePage()->findChild<DbDateEdit *>("cxDBDateEdit1");
        QCOMPARE(nameOf(date->dropDownButton()), QStringLiteral("打开日历"));
        date->setFocus();
        press(Qt::Key_Down, Qt::AltModifier);
        popup = QApplication::activePopupWidget();
        QVERIFY(popup);
        QVERIFY(reached(popup));
        QCOMPARE(nameOf(popup), QStringLiteral("日历"));
        QCalendarWidget *calendar = popup->findChild<QCalendarWidget *>();
        QCOMPARE(spoken(calendar)->text(QAccessible::Description), QStringLiteral("2024年3月1日 星期五"));
        // Every button of the calendar says what it does.
        QStringList buttons;
        walk(spoken(popup), [&](QAccessibleInterface *i) {
            if ((i->role() == QAccessible::Button || i->role() == QAccessible::ButtonMenu) && !i->state().invisible)
                buttons << i->text(QAccessible::Name);
        });
        QCOMPARE(buttons, (QStringList{"上个月", "下个月", "三月", "2024", "今天", "清除"}));

        // Every day of the grid the walk meets, by its name.
        auto days = [&] {
            QHash<QString, QAccessibleInterface *> byName;
            for (QAccessibleInterface *i : reachable())
                if (i->role() == QAccessible::Cell || i->role() == QAccessible::ColumnHeader)
                    byName.insert(i->text(QAccessible::Name), i);
            return byName;
        };
        auto shown = days();
        QVERIFY2(shown.contains(QStringLiteral("2024年3月31日 星期日")), qPrintable(shown.keys().join(',')));
        QVERIFY(shown.contains(QStringLiteral("2024年2月26日 星期一"))); // the days before the month
        QVERIFY(shown.contains(QStringLiteral("星期一")) && shown.contains(QStringLiteral("星期日")));
        QAccessibleInterface *chosen = shown.value(QStringLiteral("2024年3月1日 星期五"));
        QVERIFY(chosen);
        QVERIFY(chosen->state().selected);
        QCOMPARE(chosen->text(QAccessible::Description), QStringLiteral("已选中"));
        QVERIFY(leadsToWindow(chosen));
        QVERIFY(!shown.value(QStringLiteral("2024年3月2日 星期六"))->state().selected);

        // Moving along the days, the grid's focused child is the new day,
        // at the place Qt's focus events give it (row and column after the
        // view's header slots).
        QAccessibleInterface *grid = spoken(calendar->findChild<QTableView *>());
        QStringList focused;
        for (int key : {Qt::Key_Right, Qt::Key_Down}) {
            press(key);
            QAccessibleInterface *day = grid->focusChild();
            QVERIFY(day);
            const QModelIndex current = calendar->findChild<QTableView *>()->currentIndex();
            QCOMPARE(grid->child((current.row() + 1) * (current.model()->columnCount() + 1) + current.column() + 1),
                     day);
            QVERIFY(day->state().focused && day->state().selected);
            focused << day->text(QAccessible::Name);
        }
        QCOMPARE(focused, (QStringList{QStringLiteral("2024年3月2日 星期六"), QStringLiteral("2024年3月9日 星期六")}));
        QCOMPARE(spoken(calendar)->text(QAccessible::Description), QStringLiteral("2024年3月9日 星期六"));

        // Today, selected, says both.
        const QDate today = QDate::currentDate();
        calendar->setSelectedDate(today);
        calendar->setCurrentPage(today.year(), today.month());
        QAccessibleInterface *todayCell = days().value(
            QLocale(QLocale::Chinese, QLocale::China).toString(today, QStringLiteral("yyyy年M月d日 dddd")));
        QVERIFY(todayCell);
        QCOMPARE(todayCell->text(QAccessible::Description), QStringLiteral("今天，已选中"));
        press(Qt::Key_Escape);
        QVERIFY(!reached(popup));
    }

    // Every day the calendar shows is named as the date it is, also the
    // days of the months before and after, whichever weekday a month
    // starts on: six weeks of consecutive dates, Monday first, each named
    // with the number shown in its cell.
    void calendarDaysAreDates_data()
    {
        QTest::addColumn<QDate>("month");
        QTest::newRow("starts on a Monday") << QDate(2024, 4, 1);
        QTest::newRow("starts on a Sunday") << QDate(2024, 9, 1);
        QTest::newRow("28 days") << QDate(2023, 2, 1);
        QTest::newRow("a year's end") << QDate(2024, 12, 1);
    }
    void calendarDaysAreDates()
    {
        QFETCH(QDate, month);
        CalendarPopup popup;
        popup.calendar()->setCurrentPage(month.year(), month.month());
        auto *view = popup.calendar()->findChild<QTableView *>();
        QAccessibleInterface *grid = spoken(view);
        const QRegularExpression spokenDate(QStringLiteral("^(\\d+)年(\\d+)月(\\d+)日 (星期.)$"));
        QList<QDate> dates;
        for (int c = 0; c < grid->childCount(); ++c) {
            QAccessibleInterface *cell = grid->child(c);
            if (!cell || cell->role() != QAccessible::Cell)
                continue;
            const QString name = cell->text(QAccessible::Name);
            const QRegularExpressionMatch m = spokenDate.match(name);
            QVERIFY2(m.hasMatch(), qPrintable(name));
            const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
            QCOMPARE(m.captured(4), QLocale(QLocale::Chinese, QLocale::China).dayName(d.dayOfWeek()));
            const QModelIndex at =
                view->model()->index(cell->tableCellInterface()->rowIndex(), cell->tableCellInterface()->columnIndex());
            QCOMPARE(at.data().toString(), QString::number(d.day()));
            dates << d;
        }
        QCOMPARE(dates.size(), 42);
        QCOMPARE(dates.first().dayOfWeek(), 1);
        for (int i = 1; i < dates.size(); ++i)
            QCOMPARE(dates[i], dates[i - 1].addDays(1));
        QVERIFY(dates.contains(month) && dates.contains(month.addMonths(1).addDays(-1)));
    }

    // No stray focus: starting the program, moving between the pages with
    // the keyboard, and opening and closing each drop-down by its keys
    // give the focus once, to the control the user moved to, never to a
    // hidden or disabled widget nor to the window and back.
    void noStrayFocus()
    {
        LedgerFixture fixture;
        fixture.addIncome(10, "2024-03-01", "工资", QVariant());
        fixture.addExpense(5, "2024-03-02", "书", QVariant());
        FocusRecorder recorder;
        MainWindow window(optionsFor(fixture));
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::qWait(50);

        // Each step: what the user does, and where the focus goes. (The
        // menu comes last: the offscreen platform leaves the window without
        // a focus widget after a menu.)
        struct Step {
            const char *what;
            std::function<void()> act;
            std::function<QWidget *()> goesTo;
            QStringList via = {}; // the objectNames the focus passes on its way
        };
        auto field = [&](LedgerPage *page, const QString &name) { return page->findChild<QWidget *>(name); };
        auto popupFocus = [] {
            QWidget *popup = QApplication::activePopupWidget();
            return popup ? (popup->focusWidget() ? popup->focusWidget() : popup) : nullptr;
        };
        // The focus widget, when it is on `page`.
        auto on = [](QWidget *page) {
            return [page]() -> QWidget * {
                QWidget *f = QApplication::focusWidget();
                return page->isAncestorOf(f) ? f : nullptr;
            };
        };
        const LedgerPageDesign &in = window.incomePage()->design();
        const LedgerPageDesign &out = window.expensePage()->design();
        const QList<Step> steps = {
            {"start: the page tabs", [] {}, [&]() -> QWidget * { return window.pages()->tabBar(); }},
            {"the amount field", [&] { field(window.incomePage(), in.amountEditName)->setFocus(Qt::TabFocusReason); },
             [&] { return field(window.incomePage(), in.amountEditName); }},
            {"Alt+Down opens the calculator", [&] { press(Qt::Key_Down, Qt::AltModifier); }, popupFocus},
            {"Esc closes it", [&] { press(Qt::Key_Escape); },
             [&] { return field(window.incomePage(), in.amountEditName); }},
            {"Shift+Tab to the date", [&] { press(Qt::Key_Backtab, Qt::ShiftModifier); },
             [&] { return field(window.incomePage(), in.dateEditName); }},
            {"Alt+Down opens the calendar", [&] { press(Qt::Key_Down, Qt::AltModifier); }, popupFocus},
            {"Esc closes it", [&] { press(Qt::Key_Escape); },
             [&] { return field(window.incomePage(), in.dateEditName); }},
            {"the month box", [&] { window.incomePage()->monthField()->setFocus(Qt::TabFocusReason); },
             on(window.incomePage()->monthField())},
            {"F4 opens its list", [&] { press(Qt::Key_F4); }, popupFocus},
            {"Esc closes it", [&] { press(Qt::Key_Escape); }, on(window.incomePage()->monthField())},
            {"Ctrl+Tab to the expense page", [&] { press(Qt::Key_Tab, Qt::ControlModifier); },
             [&] { return field(window.expensePage(), out.amountEditName); }},
            {"the expense amount",
             [&] { field(window.expensePage(), out.amountEditName)->setFocus(Qt::TabFocusReason); },
             [&] { return field(window.expensePage(), out.amountEditName); }},
            {"Alt+Down opens its calculator", [&] { press(Qt::Key_Down, Qt::AltModifier); }, popupFocus},
            {"Esc closes it", [&] { press(Qt::Key_Escape); },
             [&] { return field(window.expensePage(), out.amountEditName); }},
            {"Ctrl+Tab to the statistics", [&] { press(Qt::Key_Tab, Qt::ControlModifier); },
             on(window.statisticsPage())},
            // Qt's menu bar takes the focus with its menu and gives it back
            // to the control it came from before the chosen item runs.
            {"the expense page from the menu",
             [&] { QVERIFY(chooseFromMenu(window, Qt::Key_L, window.expenseAction())); },
             [&] { return field(window.expensePage(), out.amountEditName); },
             {"MainMenu1", "N1", "MainMenu1", "Button3"}},
        };
        QWidget *before = nullptr;
        for (const Step &step : steps) {
            step.act();
            QTest::qWait(20);
            QWidget *target = step.goesTo();
            const QList<FocusRecorder::Focus> seen = recorder.take();
            QStringList names, passed;
            for (const FocusRecorder::Focus &f : seen) {
                names << f.name + (f.usable ? QString() : QStringLiteral("(hidden or disabled)"));
                passed << f.widget->objectName();
                QVERIFY2(f.usable && f.widget != &window, qPrintable(f.name));
            }
            const QString said =
                QStringLiteral("%1: %2").arg(QLatin1String(step.what), names.join(QLatin1String(", ")));
            QVERIFY2(target, qPrintable(said));
            // The focus moved once, to the target (or stayed where it was).
            if (target == before) {
                QVERIFY2(seen.isEmpty(), qPrintable(said));
            } else {
                QVERIFY2(!seen.isEmpty() && seen.last().widget == target, qPrintable(said));
                passed.removeLast();
                QVERIFY2(passed == step.via, qPrintable(said));
            }
            before = target;
        }
    }

    // One income entry by the keyboard alone: the menu, Tab to "添加",
    // Enter, the four fields, Tab to "保存", Enter; the file holds it.
    void keyboardIncomeEntry()
    {
        LedgerFixture fixture;
        MainWindow window(optionsFor(fixture));
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.pages()->setCurrentWidget(window.statisticsPage());
        QVERIFY(chooseFromMenu(window, Qt::Key_L, window.incomeAction()));
        QCOMPARE(window.pages()->currentWidget(), window.incomePage());

        LedgerPage *p = window.incomePage();
        const LedgerPageDesign &d = p->design();
        if (!p->isAncestorOf(QApplication::focusWidget()))
            p->findChild<QWidget *>(d.dateEditName)->setFocus(Qt::TabFocusReason); // where a Tab into the page lands
        QVERIFY(tabTo(p->navigator()->button(DbNavigator::Insert)));
        press(Qt::Key_Return);
        QVERIFY(window.incomeList()->isEditing());
        QVERIFY(tabTo(p->findChild<QWidget *>(d.dateEditName), true));
        QTest::keyClicks(QApplication::focusWidget(), "2024-03-05");
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), d.amountEditName);
        QTest::keyClicks(QApplication::focusWidget(), "88.5");
        press(Qt::Key_Tab);
        Typing::type(QApplication::focusWidget(), QStringLiteral("红包"));
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), d.remarkEditName);
        Typing::type(QApplication::focusWidget(), QStringLiteral("春节"));
        QVERIFY(tabTo(p->navigator()->button(DbNavigator::Post)));
        press(Qt::Key_Return);
        QVERIFY(!window.incomeList()->isEditing());
        const auto rows = fixture.rows(QStringLiteral("SELECT 本次进帐, 进帐时间, 进帐人, 备注 FROM gain"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toDouble(), 88.5);
        QVERIFY2(rows[0][1].toString().startsWith(QLatin1String("2024-03-05")), qPrintable(rows[0][1].toString()));
        QCOMPARE(rows[0][2].toString(), QStringLiteral("红包"));
        QCOMPARE(rows[0][3].toString(), QStringLiteral("春节"));
    }

    // A month total by the keyboard: ↑/↓ step from the month shown, Tab
    // to the month's "确定", Enter.
    void keyboardStatistics()
    {
        LedgerFixture fixture;
        fixture.addIncome(1500, "2024-02-03", "工资", QVariant());
        fixture.addIncome(200.5, "2024-02-10", "奖金", QVariant());
        fixture.addExpense(350, "2024-02-11", "书", QVariant());
        MainWindow window(optionsFor(fixture));
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(chooseFromMenu(window, Qt::Key_S, window.statisticsAction()));
        StatisticsPage *s = window.statisticsPage();
        QCOMPARE(window.pages()->currentWidget(), s);
        s->overallButton()->setFocus(Qt::TabFocusReason);
        QVERIFY(tabTo(s->monthField()->lineEdit()) || tabTo(s->monthField()));
        QCOMPARE(s->monthField()->currentText(), QStringLiteral("3"));
        press(Qt::Key_Down);
        QCOMPARE(s->monthField()->currentText(), QStringLiteral("4"));
        press(Qt::Key_Up);
        press(Qt::Key_Up);
        QCOMPARE(s->monthField()->currentText(), QStringLiteral("2"));
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), s->monthButton());
        press(Qt::Key_Return);
        QCOMPARE(s->findChild<QLabel *>("m1")->text(), QStringLiteral("1700.5"));
        QCOMPARE(nameOf(s->findChild<QLabel *>("m3")), QStringLiteral("盈余: 1350.5"));
        // The year boxes step from the year shown as well.
        s->yearField()->setFocus();
        QCOMPARE(s->yearField()->currentText(), QStringLiteral("2024"));
        press(Qt::Key_Up);
        QCOMPARE(s->yearField()->currentText(), QStringLiteral("2015"));
        window.incomePage()->monthField()->setFocus();
        press(Qt::Key_Down);
        QCOMPARE(window.incomePage()->monthField()->currentText(), QStringLiteral("4"));
    }

    // The grid from the keyboard: ←/→ between columns, F2 and typing edit
    // any column with an editor named after it, Tab goes along the row
    // without saving, and the column commands come up on Shift+F10 and the
    // Menu key.
    void gridKeys()
    {
        LedgerFixture fixture;
        fixture.addIncome(1500, "2024-02-03", "工资", "二月");
        fixture.addIncome(200.5, "2024-02-10", "奖金", "x");
        MainWindow window(optionsFor(fixture));
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        DbGrid *grid = window.incomePage()->grid();
        QAbstractItemView *view = grid->view();
        view->setFocus();
        QCOMPARE(view->currentIndex().column(), 0);
        press(Qt::Key_Right);
        QCOMPARE(view->currentIndex().column(), 1);
        for (int i = 0; i < 4; ++i)
            press(Qt::Key_Right);
        QCOMPARE(view->currentIndex().column(), 3); // stays on the last
        press(Qt::Key_Left);
        QCOMPARE(view->currentIndex().column(), 2);
        const int row = view->currentIndex().row();

        press(Qt::Key_F2);
        QWidget *editor = QApplication::focusWidget();
        QCOMPARE(editor->objectName(), QStringLiteral("gridEditor"));
        QCOMPARE(nameOf(editor), QStringLiteral("进帐时间"));
        Typing::retype(qobject_cast<QLineEdit *>(editor), QStringLiteral("2024-02-20"));
        press(Qt::Key_Tab);
        QCOMPARE(view->currentIndex().column(), 3);
        QCOMPARE(view->currentIndex().row(), row);
        QCOMPARE(nameOf(QApplication::focusWidget()), QStringLiteral("备注"));
        press(Qt::Key_Tab); // past the last column: the editor closes, the row stays
        QCOMPARE(QApplication::focusWidget(), view);
        QCOMPARE(view->currentIndex().row(), row);
        QVERIFY(window.incomeList()->isEditing());
        QCOMPARE(fixture.value(QStringLiteral("SELECT count(*) FROM gain WHERE 进帐时间 LIKE '2024-02-20%'")).toInt(),
                 0);
        press(Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(!window.incomeList()->isEditing());
        QCOMPARE(fixture.value(QStringLiteral("SELECT count(*) FROM gain WHERE 进帐时间 LIKE '2024-02-20%'")).toInt(),
                 1);

        // Typing edits the current column.
        press(Qt::Key_Left);
        press(Qt::Key_Left);
        QCOMPARE(view->currentIndex().column(), 1);
        QTest::keyClicks(view, "A");
        QCOMPARE(nameOf(QApplication::focusWidget()), QStringLiteral("进帐项"));
        press(Qt::Key_Escape);
        press(Qt::Key_Escape);
        QVERIFY(!window.incomeList()->isEditing());

        // Shift+F10: the column commands of the current column, by keys.
        press(Qt::Key_Left); // the amount column
        QStringList texts;
        QTimer::singleShot(0, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            for (QAction *a : menu->actions())
                texts << a->text();
            menu->setActiveAction(menu->findChild<QAction *>("columnSortDescending"));
            QTest::keyClick(menu, Qt::Key_Return);
        });
        press(Qt::Key_F10, Qt::ShiftModifier);
        for (const char *t : {"升序", "降序", "筛选…", "按此列分组", "取消分组"})
            QVERIFY2(texts.contains(QString::fromUtf8(t)), t);
        QCOMPARE(grid->model()->sortColumn(), 0);
        QCOMPARE(grid->model()->sortOrder(), Qt::DescendingOrder);
        QCOMPARE(view->model()->index(0, 0).data().toString(), QStringLiteral("1500"));

        // The Menu key (a keyboard context menu event): group by the item column.
        QTest::keyClick(view, Qt::Key_Right); // the offscreen platform leaves no focus widget after a menu
        QCOMPARE(view->currentIndex().column(), 1);
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(0, 0),
                                  view->viewport()->mapToGlobal(QPoint(0, 0)));
        QTimer::singleShot(0, [&] {
            auto *m = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(m);
            m->setActiveAction(m->findChild<QAction *>("columnGroup"));
            QTest::keyClick(m, Qt::Key_Return);
        });
        QApplication::sendEvent(view->viewport(), &menuKey);
        QCOMPARE(grid->model()->grouping(), QList<int>{1});
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
