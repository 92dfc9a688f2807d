// The one path from what a user types to the file, as the user meets it:
// the page's editors and the grid's cells read and write an entry the same
// way, a move off an entry nobody typed into writes nothing, opening an
// editor and leaving it writes nothing, a refused text is reported once,
// both write through one model of the list, and a cancelled new entry
// gives back the entry the user was on.
#include "store/dataset/dataset.h"
#include "tests/support/dialoganswers.h"
#include "tests/support/errorcatcher.h"
#include "tests/support/ledgerfixture.h"
#include "tests/support/typing.h"
#include "ui/common/confirmation.h"
#include "ui/common/datasetmodel.h"
#include "ui/common/errorreport.h"
#include "ui/editors/fieldlink.h"
#include "ui/grid/dbgrid.h"
#include "ui/grid/gridmodel.h"
#include "ui/window/mainwindow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <memory>
#include <optional>

namespace {
// The answers a person gives to the boxes that open (see DialogAnswers).
std::optional<BoxAnswers> saveAnswers;

enum Column { Amount, Item, Date, Remark }; // the grid's columns, left to right

QString shown(const QVariant &v) { return v.isValid() ? v.toString() : QStringLiteral("NULL"); }

} // namespace

class TestEntryPath : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<LedgerFixture> fixture;
    std::unique_ptr<ErrorCatcher> errors;
    std::unique_ptr<MainWindow> window;
    QStringList questions;

    template<typename T>
    T *widget(const char *name) const
    {
        T *w = window->findChild<T *>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    QLineEdit *amountEdit() const { return widget<QLineEdit>("cxDBCalcEdit1"); }
    QLineEdit *dateEdit() const { return widget<QLineEdit>("cxDBDateEdit1"); }
    QLineEdit *itemEdit() const { return widget<QLineEdit>("cxDBTextEdit1"); }
    QPlainTextEdit *remarkEdit() const { return widget<QPlainTextEdit>("cxDBMemo1"); }
    DbGrid *grid() const { return widget<DbGrid>("cxGrid1"); }
    Dataset *income() const { return widget<Dataset>("ADOQuery1"); }
    void navigator(const char *button) const
    {
        QTest::mouseClick(widget<QWidget>("cxDBNavigator1")->findChild<QToolButton *>(button), Qt::LeftButton);
    }

    // The income table as the file holds it, "NULL" for empty, by id.
    QStringList file() const
    {
        QStringList out;
        for (const QVariantList &r : fixture->rows("select 本次进帐, 进帐时间, 进帐人, 备注 from gain order by id"))
            out << QStringList{shown(r[0]), shown(r[1]), shown(r[2]), shown(r[3])}.join(u'|');
        return out;
    }

    QModelIndex cell(int datasetRow, int column) const
    {
        grid()->model()->arrangeNow();
        return grid()->model()->indexOfDatasetRow(datasetRow, column);
    }
    // A click on a row of the grid, as the user makes it.
    void clickRow(int datasetRow) const
    {
        QAbstractItemView *view = grid()->view();
        const QModelIndex at = cell(datasetRow, Item);
        view->scrollTo(at);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(at).center());
    }
    // The grid's in-place editor of a cell, open.
    QWidget *openCellEditor(int datasetRow, int column) const
    {
        QAbstractItemView *view = grid()->view();
        const QModelIndex at = cell(datasetRow, column);
        view->setCurrentIndex(at);
        view->edit(at);
        return view->indexWidget(at);
    }
    static void closeCellEditor(QWidget *editor)
    {
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private slots:
    void init()
    {
        fixture = std::make_unique<LedgerFixture>();
        fixture->addIncome("1500", "2024-02-10", "工资", "二月工资");
        fixture->addIncome("200.5", "2024-02-20", "奖金", QStringLiteral("第一行\r\n第二行\u00a0尾"));
        fixture->addIncome("1.5e3", "2010-06-01 08:30:00", "旧账", QVariant());
        errors = std::make_unique<ErrorCatcher>();
        questions.clear();
        saveAnswers.emplace(BoxAnswers::saveQuestions(), BoxAnswers::Answer([this](const QString &q, const QString &) {
                                questions << q;
                                return Press::Destroy;
                            }));
        window = std::make_unique<MainWindow>(MainWindowOptions{fixture->path(), [] { return QDate(2024, 2, 5); }});
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup()
    {
        saveAnswers.reset();
        window.reset();
        errors.reset();
        fixture.reset();
    }

    // 添加 and then a move of any kind, nothing typed: nothing reaches the
    // file, no question is asked, and the list is as it was. 保存 still
    // writes the empty entry the user asked for.
    void untouchedInsert_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<int>("added");
        QTest::newRow("click on another row") << "click" << 0;
        QTest::newRow("a second 添加") << "insert" << 0;
        QTest::newRow("显示") << "show" << 0;
        QTest::newRow("closing the window") << "close" << 0;
        QTest::newRow("保存") << "post" << 1;
    }

    void untouchedInsert()
    {
        QFETCH(QString, then);
        QFETCH(int, added);
        const QStringList before = file();
        clickRow(1);
        navigator("insertButton");
        QCOMPARE(income()->state(), Dataset::State::Insert);
        QCOMPARE(income()->recordCount(), 4);
        if (then == "click")
            clickRow(3); // the entry below the new one
        else if (then == "insert")
            navigator("insertButton");
        else if (then == "show")
            QTest::mouseClick(widget<QPushButton>("Button5"), Qt::LeftButton);
        else if (then == "close")
            QVERIFY(window->close());
        else
            navigator("postButton");
        QCOMPARE(errors->take(), QStringList());
        QCOMPARE(questions, QStringList());
        QCOMPARE(file().size(), before.size() + added);
        if (added) // with the date 添加 offered
            QCOMPARE(file().last(), QStringLiteral("NULL|2024-02-05|NULL|NULL"));
        if (then == "click") {
            QCOMPARE(income()->recordCount(), 3);
            QCOMPARE(income()->currentRow(), 2); // the row clicked, the new one gone
            QCOMPARE(itemEdit()->text(), QStringLiteral("旧账"));
        }
        if (then == "insert")
            QCOMPARE(income()->recordCount(), 4); // one new entry, not two
    }

    // A click on an entry below a new entry nobody typed into: the new
    // entry goes, the entry clicked is current, and what is typed into its
    // cell reaches it.
    void cellTypedBelowUntouchedInsert()
    {
        clickRow(0);
        navigator("insertButton");
        clickRow(2); // 奖金, the third row while the new entry stands above it
        QCOMPARE(income()->recordCount(), 3);
        QCOMPARE(income()->currentRow(), 1);
        QCOMPARE(itemEdit()->text(), QStringLiteral("奖金"));
        auto *editor = qobject_cast<QLineEdit *>(openCellEditor(1, Item));
        QVERIFY(editor);
        editor->setText(QStringLiteral("年终奖"));
        closeCellEditor(editor);
        navigator("postButton");
        QCOMPARE(errors->take(), QStringList());
        QCOMPARE(file().size(), 3);
        QCOMPARE(file()[1], QStringLiteral("200.5|2024-02-20|年终奖|第一行\r\n第二行\u00a0尾"));
    }

    // Opening the grid's remark editor (or any cell's) and moving on without
    // typing leaves the stored text as it is, CR LF and no-break space too,
    // and starts no change.
    void openedCellEditorWritesNothing_data()
    {
        QTest::addColumn<int>("column");
        QTest::newRow("remark") << int(Remark);
        QTest::newRow("amount") << int(Amount);
        QTest::newRow("date") << int(Date);
    }

    void openedCellEditorWritesNothing()
    {
        QFETCH(int, column);
        const QStringList before = file();
        QVERIFY(openCellEditor(column == Remark ? 1 : 2, column));
        clickRow(0); // closes the editor
        QCoreApplication::processEvents();
        QVERIFY(!grid()->view()->indexWidget(cell(1, column)));
        QCOMPARE(income()->state(), Dataset::State::Browse);
        QCOMPARE(file(), before);
        // Nor does showing it in the page's memo.
        clickRow(1);
        QVERIFY(remarkEdit()->toPlainText().startsWith(QStringLiteral("第一行\n第二行")));
        clickRow(0);
        QCOMPARE(file(), before);
        QCOMPARE(errors->take(), QStringList());
    }

    // A cell's editor opened by one click on the highlighted row holds the
    // whole stored text, however long (another program may have written
    // it): leaving it untouched writes nothing and starts no change.
    void oneClickCellEditorKeepsLongText_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("sqlColumn");
        QTest::addColumn<QString>("stored");
        const QString digits(40000, u'7');
        QTest::newRow("item") << int(Item) << "进帐人" << digits;
        QTest::newRow("amount") << int(Amount) << "本次进帐" << digits;
        // Still a February date, for the month shown.
        QTest::newRow("date") << int(Date) << "进帐时间" << QStringLiteral("2024-02-20 ") + digits;
    }

    void oneClickCellEditorKeepsLongText()
    {
        QFETCH(int, column);
        QFETCH(QString, sqlColumn);
        QFETCH(QString, stored);
        fixture->exec(QStringLiteral("update gain set %1 = ? where id = 2").arg(sqlColumn), {stored});
        widget<QLineEdit>("Edit1")->setText(QStringLiteral("2024"));
        widget<QComboBox>("ComboBox5")->setCurrentText(QStringLiteral("2"));
        QTest::mouseClick(widget<QPushButton>("Button5"), Qt::LeftButton); // the list read again
        const QStringList before = file();
        clickRow(1);
        QAbstractItemView *view = grid()->view();
        const QModelIndex at = cell(1, column);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(at).center());
        QTRY_VERIFY(view->indexWidget(at));
        clickRow(0);
        QCoreApplication::processEvents();
        QVERIFY(!view->indexWidget(cell(1, column)));
        QCOMPARE(income()->state(), Dataset::State::Browse);
        QCOMPARE(file(), before);
        QCOMPARE(errors->take(), QStringList());
        QCOMPARE(questions, QStringList());
    }

    // A refused amount in the entry box: leaving the editor says nothing,
    // each attempt to save or move says it once, and the entry stays with
    // what was typed until it is corrected.
    void refusedTextReportedOnce_data()
    {
        QTest::addColumn<QString>("attempt");
        QTest::newRow("保存") << "post";
        QTest::newRow("click on another row") << "click";
        QTest::newRow("显示") << "show";
    }

    void refusedTextReportedOnce()
    {
        QFETCH(QString, attempt);
        const QStringList before = file();
        clickRow(0);
        amountEdit()->setFocus();
        Typing::retype(amountEdit(), QStringLiteral("12abc"));
        QTest::keyClick(amountEdit(), Qt::Key_Tab);
        QCOMPARE(errors->take(), QStringList());
        if (attempt == "post")
            navigator("postButton");
        else if (attempt == "click")
            clickRow(2);
        else
            QTest::mouseClick(widget<QPushButton>("Button5"), Qt::LeftButton);
        const QStringList messages = errors->take();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().contains(QStringLiteral("“12abc”不是有效的金额")), qPrintable(messages.first()));
        QCOMPARE(income()->state(), Dataset::State::Edit);
        QCOMPARE(income()->currentRow(), 0);
        QCOMPARE(amountEdit()->text(), QStringLiteral("12abc"));
        QCOMPARE(grid()->footerText(),
                 QStringLiteral("3200.5")); // the stored 1500 counts, not the "12" typed on the way
        QCOMPARE(file(), before);
        // Corrected, it saves.
        amountEdit()->setFocus();
        Typing::retype(amountEdit(), QStringLiteral("12"));
        navigator("postButton");
        QCOMPARE(errors->take(), QStringList());
        QCOMPARE(file().first(), QStringLiteral("12|2024-02-10|工资|二月工资"));
    }

    // The grid and the entry box show a cell alike and take a typed text
    // alike: the same stored value, the same refusal.
    void gridAndEntryBoxAgree_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // "" when refused
        QTest::newRow("item of blanks") << 0 << int(Item) << "   "
                                        << "   ";
        QTest::newRow("amount with blanks") << 0 << int(Amount) << " 300.50 "
                                            << "300.5";
        QTest::newRow("amount emptied") << 0 << int(Amount) << ""
                                        << "NULL";
        QTest::newRow("short date") << 0 << int(Date) << "2024-3-9"
                                    << "2024-03-09";
        QTest::newRow("date with a time") << 0 << int(Date) << "2010-06-02 09:00:00"
                                          << "2010-06-02 09:00:00";
        QTest::newRow("date at midnight") << 0 << int(Date) << "2010-06-02 00:00:00"
                                          << "2010-06-02";
        QTest::newRow("letters for an amount") << 0 << int(Amount) << "12abc"
                                               << "";
        QTest::newRow("five decimals") << 0 << int(Amount) << "1.23456"
                                       << "";
        QTest::newRow("no such day") << 0 << int(Date) << "2024-02-30"
                                     << "";
    }

    void gridAndEntryBoxAgree()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        const int fileColumn[] = {0, 2, 1, 3}; // the grid's column in the file's order
        QStringList results;
        for (bool inGrid : {false, true}) {
            if (inGrid) {
                auto *editor = qobject_cast<QLineEdit *>(openCellEditor(row, column));
                QVERIFY(editor);
                editor->setText(typed);
                closeCellEditor(editor);
            } else {
                clickRow(row);
                QLineEdit *edit = column == Amount ? amountEdit() : column == Date ? dateEdit() : itemEdit();
                edit->setFocus();
                Typing::retype(edit, typed);
            }
            QCOMPARE(errors->take(), QStringList());
            navigator("postButton");
            const QStringList messages = errors->take();
            const QString got = file()[row].split(u'|')[fileColumn[column]];
            results << (messages.isEmpty() ? got : messages.join(u'\n'));
            if (stored.isEmpty()) {
                QCOMPARE(messages.size(), 1);
                QVERIFY2(messages.first().contains(typed.trimmed()), qPrintable(messages.first()));
                navigator("cancelButton");
            } else {
                QCOMPARE(messages, QStringList());
                QCOMPARE(got, stored);
            }
            fixture->exec("update gain set 本次进帐 = '1500', 进帐时间 = '2024-02-10', 进帐人 = '工资' where id = 1");
            QTest::mouseClick(widget<QPushButton>("Button5"), Qt::LeftButton); // reads the file again: February
        }
        QCOMPARE(results[1], results[0]);
    }

    // A stored amount in another form, and a date with a time of day from a
    // converted ledger: both boxes show the same; a change of another
    // column keeps them as stored.
    void storedFormsShowAlikeAndStay()
    {
        const QModelIndex amount = cell(2, Amount);
        clickRow(2);
        QCOMPARE(amountEdit()->text(), QStringLiteral("1500"));
        QCOMPARE(amount.data().toString(), QStringLiteral("1500"));
        QCOMPARE(dateEdit()->text(), QStringLiteral("2010-06-01 08:30:00"));
        QCOMPARE(cell(2, Date).data().toString(), QStringLiteral("2010-06-01 08:30:00"));
        itemEdit()->setFocus();
        Typing::retype(itemEdit(), QStringLiteral("旧账本"));
        navigator("postButton");
        QCOMPARE(errors->take(), QStringList());
        QCOMPARE(file()[2], QStringLiteral("1.5e3|2010-06-01 08:30:00|旧账本|NULL"));
    }

    // The entry box and the grid's cell editor write through one model of
    // the list: each write is a change of that model's row, and the other
    // view shows it at once, before anything is saved.
    void boxAndCellWriteThroughOneModel()
    {
        DatasetModel *model = grid()->model()->sourceModel();
        QVERIFY(model);
        auto *link = itemEdit()->findChild<FieldLink *>();
        QVERIFY(link);
        QCOMPARE(link->model(), model);
        const int itemField = model->fieldIndex(QStringLiteral("进帐人"));
        QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
        const auto changedRows = [&] {
            QList<int> rows;
            for (const QList<QVariant> &change : std::as_const(changes))
                rows << change[0].toModelIndex().row();
            changes.clear();
            return rows;
        };

        auto *editor = qobject_cast<QLineEdit *>(openCellEditor(1, Item));
        QVERIFY(editor);
        changes.clear();
        editor->setText(QStringLiteral("房租"));
        closeCellEditor(editor);
        QCOMPARE(changedRows(), QList<int>{1});
        QCOMPARE(model->index(1, itemField).data().toString(), QStringLiteral("房租"));
        QCOMPARE(itemEdit()->text(), QStringLiteral("房租"));

        itemEdit()->setFocus();
        Typing::retype(itemEdit(), QStringLiteral("利息"));
        const QList<int> fromBox = changedRows();
        QVERIFY(!fromBox.isEmpty());
        QCOMPARE(fromBox.count(1), fromBox.size());
        QCOMPARE(model->index(1, itemField).data().toString(), QStringLiteral("利息"));
        QCOMPARE(cell(1, Item).data().toString(), QStringLiteral("利息"));

        navigator("postButton");
        QCOMPARE(errors->take(), QStringList());
        QCOMPARE(file()[1], QStringLiteral("200.5|2024-02-20|利息|第一行\r\n第二行\u00a0尾"));
    }

    // A new entry cancelled gives back the entry the user was on, for an
    // entry added before it (添加) and at the end of the list.
    void cancelledInsertReturnsToFormerRow_data()
    {
        QTest::addColumn<bool>("atEnd");
        QTest::addColumn<int>("from");
        QTest::newRow("添加 on the first") << false << 0;
        QTest::newRow("添加 on the second") << false << 1;
        QTest::newRow("at the end, from the first") << true << 0;
        QTest::newRow("at the end, from the second") << true << 1;
    }

    void cancelledInsertReturnsToFormerRow()
    {
        QFETCH(bool, atEnd);
        QFETCH(int, from);
        clickRow(from);
        const QString item = itemEdit()->text();
        if (atEnd)
            income()->append();
        else
            navigator("insertButton");
        itemEdit()->setFocus();
        Typing::type(itemEdit(), QStringLiteral("x"));
        navigator("cancelButton");
        QCOMPARE(income()->state(), Dataset::State::Browse);
        QCOMPARE(income()->recordCount(), 3);
        QCOMPARE(income()->currentRow(), from);
        QCOMPARE(itemEdit()->text(), item);
        QCOMPARE(grid()->view()->currentIndex().siblingAtColumn(Item).data().toString(), item);
    }
};

QTEST_MAIN(TestEntryPath)
#include "tst_entrypath.moc"
