#pragma once

#include "searchmemory.h"
#include "store/search/searchquery.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <memory>

class LedgerConnection;
class LedgerSchema;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;
class SearchResultsModel;
class SearchSnapshot;
class SearchWorker;
class SnapshotReader;
struct SearchResult;

// The window 查找: finds entries of both kinds over the whole ledger. Its
// fields are the text (in the item or the remark), the amount (equal to
// the first, or between the two), the dates (with the quick choices 本月,
// 上月, 今年, 去年, 全部), the kind, and the account (全部账户 or one of the
// family's accounts; only while the ledger's accounts are in use, as
// LedgerSchema says: a ledger that never used them has every entry in its
// one default account, and the field is not shown), and the category
// (全部分类, 未分类, or a category of either tree with every category under
// it; shown while the ledger's categories are in use). Each change searches again at once,
// on a thread of its own (SearchWorker), so typing never waits for it. A
// field whose text cannot be read says why beside it, in red, and the
// other fields still apply.
//
// The results list kind, amount, date, item and remark (and the account
// when the accounts are in use), sortable by any
// column, with the count and the exact sums of income, expense and their
// difference below. Enter or a double-click asks for the entry to be shown
// on its page (openRequested); 导出… writes the results as .xlsx or CSV,
// 打印… prints them through a preview. The last searches are offered in
// 最近, and 保存… keeps the search under a name (SearchMemory).
//
// While the window is open it follows the ledger: after a change (a post,
// an undo, an import, another computer's change) it reads the entries
// again and searches once more (ledgerChanged()). The entries are read a
// part at a time between the window's other work (SnapshotReader), so
// that a large ledger never holds the window; meanwhile the entries read
// before are searched.
class SearchWindow : public QWidget {
    Q_OBJECT
public:
    // `schema` (may be null: no accounts) says whether the accounts may be
    // read; it is asked each time the entries are read.
    SearchWindow(LedgerConnection *connection, const LedgerSchema *schema, std::function<QDate()> today,
                 QWidget *parent);
    ~SearchWindow() override;

    // Shows the window with these conditions (a saved search run again);
    // without a form, as it was left.
    void showSearch(const std::optional<SearchForm> &form = std::nullopt);

    SearchForm form() const;
    void setForm(const SearchForm &form);

    // The entries are read again before the next search: at once when the
    // window is shown, else when it is shown next.
    void ledgerChanged();

    // Whether the entries are being read or a search is under way: the
    // results shown are not yet those of the fields and the ledger.
    bool isBusy() const;

    SearchResultsModel *results() const { return m_results; }
    SearchWorker *worker() const { return m_worker; }
    QTableView *resultsView() const { return m_view; }

    // Writes the results shown to a file (.xlsx or .csv by its name).
    // Throws as Exporter::write() does.
    void exportTo(const QString &path);

signals:
    // The user asked to see this entry on its page.
    void openRequested(bool income, qint64 key, const QString &date);
    // The saved searches changed (the menu lists them).
    void savedChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void search();
    // Starts reading the entries anew, a part at a time (readPart()).
    void readEntries();
    void readPart();
    void showResult(bool whole);
    void showErrors(const SearchQuery::Errors &errors);
    // The account field from the snapshot's accounts, keeping the choice.
    void fillAccounts();
    void showAccountChoice();
    // The category field likewise.
    void fillCategories();
    void showCategoryChoice();
    void openCurrent();
    void exportResults();
    void printResults();
    void saveSearch();
    void rememberSearch();
    void fillRecent();

    LedgerConnection *m_connection;
    const LedgerSchema *m_schema;
    std::function<QDate()> m_today;
    SearchWorker *m_worker;
    SearchResultsModel *m_results;
    bool m_stale = true;
    std::unique_ptr<SnapshotReader> m_reader;
    QTimer *m_readTimer;

    QLineEdit *m_text;
    QLineEdit *m_amountFrom;
    QLineEdit *m_amountTo;
    QLineEdit *m_dateFrom;
    QLineEdit *m_dateTo;
    QComboBox *m_kind;
    QLabel *m_accountLabel;
    QWidget *m_accountRow;
    QComboBox *m_account;
    QLabel *m_accountError;
    // The account chosen (form().account), also while the field is hidden
    // or the account is not in the ledger read.
    std::optional<qint64> m_accountId;
    QString m_accountName;
    QLabel *m_categoryLabel;
    QWidget *m_categoryRow;
    QComboBox *m_category;
    QLabel *m_categoryError;
    std::optional<qint64> m_categoryId;
    QString m_categoryPath;
    bool m_unfiled = false;
    QLabel *m_amountError;
    QLabel *m_dateError;
    QComboBox *m_recent;
    QTableView *m_view;
    QLabel *m_summary;
    QPushButton *m_export;
    QPushButton *m_print;
    QPushButton *m_save;
    QTimer *m_rememberTimer;
    bool m_filling = false;
};
