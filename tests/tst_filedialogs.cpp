// The file dialogs on the real window: each kind of file (ledgers,
// statements, exports, chart pictures, report PDFs) starts in a folder of
// its own, the one last chosen for that kind (else the documents folder, or
// for ledgers the open ledger's folder), remembered across runs; and Qt's
// dialog speaks Chinese in its columns.
#include "tests/support/ledgerfixture.h"
#include "tests/support/screenshotmain.h"
#include "ui/charts/chartspage.h"
#include "ui/program/chinesetranslation.h"
#include "ui/transfer/transfermessage.h"
#include "ui/window/mainwindow.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>

namespace {

enum Path { Picture, Report, Statement, Export, OpenLedger };

// Answers the modal windows that come up while it lives: a file dialog by
// `onFileDialog` (which says where it started), the questions of the
// import and the export by their own buttons, message boxes with OK.
class ModalAnswers : public QObject {
public:
    std::function<void(QFileDialog *)> onFileDialog;
    QStringList startedIn;

    ModalAnswers()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || modal->property("answered").toBool())
                return;
            modal->setProperty("answered", true);
            if (auto *files = qobject_cast<QFileDialog *>(modal)) {
                startedIn << QDir(files->directory()).absolutePath();
                onFileDialog(files);
            } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                box->buttons().first()->click();
            } else if (modal->inherits("ExportDialog")) {
                static_cast<QDialog *>(modal)->accept();
            } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
                dialog->reject(); // the import's preview: nothing imported
            }
        });
        m_timer.start(10);
    }

private:
    QTimer m_timer;
};

} // namespace

class TestFileDialogs : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

    QString home(const QString &name = QString()) const { return QDir(m_home.path()).filePath(name); }

    // A window on `ledger` whose 打开账本… starts no program.
    static MainWindowOptions windowOptions(const QString &ledger)
    {
        MainWindowOptions options{ledger};
        options.startProgram = [](const QString &, const QStringList &) { return true; };
        return options;
    }

    static void open(MainWindow &window, Path path)
    {
        switch (path) {
        case Picture:
            window.pages()->setCurrentWidget(window.chartsPage());
            window.chartsPage()->findChild<QPushButton *>(QStringLiteral("chartExport"))->click();
            break;
        case Report: window.chartsPage()->savePdfAction()->trigger(); break;
        case Statement: window.findChild<QAction *>(QStringLiteral("ImportStatementAction"))->trigger(); break;
        case Export: window.findChild<QAction *>(QStringLiteral("ExportAction"))->trigger(); break;
        case OpenLedger: window.findChild<QAction *>(QStringLiteral("OpenLedgerAction"))->trigger(); break;
        }
    }

public:
    // For `--screenshots FOLDER` under a real display (scripts/screenshots):
    // the dialog of 导入账单… in a folder with a subfolder and a statement.
    void saveScreenshots(const QString &folder)
    {
        initTestCase();
        init();
        const QString documents = home(QStringLiteral("Documents"));
        QDir(documents).mkpath(QStringLiteral("银行账单"));
        QFile::copy(QStringLiteral(LEDGORA_STATEMENT_FIXTURES "/alipay_utf8.csv"),
                    QDir(documents).filePath(QStringLiteral("支付宝.csv")));
        LedgerFixture fixture;
        MainWindow window(windowOptions(fixture.path()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ModalAnswers answers;
        answers.onFileDialog = [&](QFileDialog *dialog) {
            dialog->resize(760, 420);
            QTest::qWait(500);
            dialog->grab().save(folder + QStringLiteral("/file-dialog.png"));
            dialog->reject();
        };
        open(window, Statement);
    }

private slots:
    void initTestCase()
    {
        // A home, documents and settings folder of the test's own.
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home(QStringLiteral("config"))));
        QDir().mkpath(home(QStringLiteral("Documents")));
        QVERIFY(installChineseTranslation());
    }

    void init()
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Ledgora"),
                           QStringLiteral("Ledgora"));
        settings.clear();
    }

    // A dialog starts in its kind's default folder; the folder of the file
    // chosen there is where the next one of that kind starts, also after
    // the program was started again, while the other kinds keep theirs.
    void rememberedFolder_data()
    {
        QTest::addColumn<int>("path");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("other");
        QTest::newRow("导出图片…") << int(Picture) << "图.png" << int(Report);
        QTest::newRow("报表另存为 PDF…") << int(Report) << "报表.pdf" << int(Picture);
        QTest::newRow("导入账单…") << int(Statement) << "账单.csv" << int(Export);
        QTest::newRow("导出…") << int(Export) << "导出.csv" << int(Statement);
        QTest::newRow("打开账本…") << int(OpenLedger) << "另一个.mdb" << int(Statement);
    }
    void rememberedFolder()
    {
        QFETCH(int, path);
        QFETCH(QString, chosen);
        QFETCH(int, other);
        LedgerFixture fixture;
        const QString folder = home(QStringLiteral("选的文件夹"));
        QDir().mkpath(folder);
        const QString file = QDir(folder).filePath(chosen);
        QFile::remove(file);
        if (path == Statement)
            QVERIFY(QFile::copy(QStringLiteral(LEDGORA_STATEMENT_FIXTURES "/alipay_utf8.csv"), file));
        if (path == OpenLedger)
            QVERIFY(QFile::copy(fixture.path(), file));
        auto defaultOf = [&](int p) {
            return p == OpenLedger ? QFileInfo(fixture.path()).absolutePath() : home(QStringLiteral("Documents"));
        };

        ModalAnswers answers;
        {
            MainWindow window(windowOptions(fixture.path()));
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            answers.onFileDialog = [&](QFileDialog *dialog) {
                // Goes to the folder, types the name, presses 打开 or 保存.
                dialog->setDirectory(folder);
                dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(chosen);
                QMetaObject::invokeMethod(dialog, "accept");
            };
            open(window, Path(path));
            QCOMPARE(answers.startedIn, QStringList{defaultOf(path)});
            if (path != Statement && path != OpenLedger)
                QVERIFY2(QFileInfo(file).isFile(), qPrintable(file)); // written where it was chosen
        }
        // The program started again.
        MainWindow window(windowOptions(fixture.path()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        answers.startedIn.clear();
        answers.onFileDialog = [](QFileDialog *dialog) { dialog->reject(); };
        open(window, Path(path));
        open(window, Path(other));
        QCOMPARE(answers.startedIn, (QStringList{folder, defaultOf(other)}));

        // A remembered folder that is gone: the default again.
        QVERIFY(QDir(folder).removeRecursively());
        answers.startedIn.clear();
        open(window, Path(path));
        QCOMPARE(answers.startedIn, QStringList{defaultOf(path)});
    }

    // Qt's dialog, in Chinese: its columns, a folder's type, a file's size.
    void chineseColumns()
    {
        LedgerFixture fixture;
        const QString folder = home(QStringLiteral("Documents"));
        QDir(folder).mkpath(QStringLiteral("子文件夹"));
        QFile csv(QDir(folder).filePath(QStringLiteral("a.csv")));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("x");
        csv.close();
        MainWindow window(windowOptions(fixture.path()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ModalAnswers answers;
        QStringList header, folderRow, fileRow;
        answers.onFileDialog = [&](QFileDialog *dialog) {
            auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
            QAbstractItemModel *model = view->model();
            for (int c = 0; c < 4; ++c)
                header << model->headerData(c, Qt::Horizontal).toString();
            QTRY_VERIFY(model->rowCount(view->rootIndex()) == 2);
            for (int r = 0; r < 2; ++r) {
                QStringList row;
                for (int c = 0; c < 4; ++c)
                    row << model->index(r, c, view->rootIndex()).data().toString();
                (row[0] == QStringLiteral("子文件夹") ? folderRow : fileRow) = row;
            }
            dialog->reject();
        };
        open(window, Statement);
        QCOMPARE(header, (QStringList{"名称", "大小", "类型", "修改日期"}));
        QCOMPARE(folderRow.value(2), QStringLiteral("文件夹"));
        QCOMPARE(fileRow.value(1), QStringLiteral("1 字节"));
        QVERIFY2(fileRow.value(2).contains(QStringLiteral("CSV"))
                     && !fileRow.value(2).contains(QLatin1String("document")),
                 qPrintable(fileRow.value(2)));
        QVERIFY2(fileRow.value(3).startsWith(QString::number(QDate::currentDate().year()) + QLatin1Char('/')),
                 qPrintable(fileRow.value(3)));
    }
};

LEDGORA_TEST_MAIN_WITH_SCREENSHOTS(TestFileDialogs)
#include "tst_filedialogs.moc"
