#pragma once

#include <QDate>
#include <QMainWindow>

#include <functional>

class DataSource;
class Dataset;
class ImageList;
class LedgerConnection;
class LedgerFileActions;
class LedgerPage;
class QAction;
class QMenu;
class QTabWidget;
class StatisticsPage;
class TForm2;

// What a test may set: the ledger file and the clock.
struct TForm1Options {
    // The ledger file; a bare name is looked up in the current directory.
    QString databaseName = QStringLiteral("Ledgora.mdb");
    // Today's date, read anew for each of the year and month fields.
    std::function<QDate()> today = [] { return QDate::currentDate(); };
};

// The main window: the menu, the three pages, and the ledger connection
// with its datasets, which it owns.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    using Options = TForm1Options;

    // Builds the window, opens the ledger and fills both lists. Throws
    // LedgerError when the ledger cannot be opened or read.
    explicit TForm1(const Options &options = Options(), QWidget *parent = nullptr);
    ~TForm1() override;

    // The About window that "关于Tindrel" shows.
    void setAboutWindow(TForm2 *form2) { m_form2 = form2; }

    LedgerConnection *ADOConnection1;
    Dataset *ADOQuery1;
    Dataset *ADOQuery2;
    Dataset *ADOQuery3;
    DataSource *DataSource1;
    DataSource *DataSource2;
    ImageList *ImageList1;
    QTabWidget *RzPageControl1;
    LedgerPage *TabSheet2;
    LedgerPage *TabSheet1;
    StatisticsPage *TabSheet3;
    // 文件: the ledger file's items; first in the menu bar.
    QMenu *FileMenu;
    LedgerFileActions *ledgerFileActions = nullptr;
    QMenu *N1;
    QAction *N3;
    QAction *N2;
    QAction *N8;
    QAction *N9;
    QMenu *N4;
    QAction *N5;
    QMenu *N6;
    QAction *N7;

public slots:
    void FormShow();
    void N3Click();
    void N2Click();
    void N5Click();
    void N7Click();
    void N9Click();
    void Button5Click();
    void Button4Click();
    void Button3Click();
    void Button1Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent *event) override;
    // Before the window closes, asks about an entry still being inserted or
    // changed on either ledger page: 保存 saves it (a failed save is reported
    // and the window stays open), 不保存 throws it away, 取消 keeps the
    // window open.
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenu();

    Options m_options;
    TForm2 *m_form2 = nullptr;
    bool m_shown = false;
};
