#pragma once

#include <vector>

class AccountBook;
class BackupBeforeChange;
class ChartsPage;
class Dataset;
class LedgerConnection;
class LedgerSchema;
class LedgerPage;
class QMainWindow;
class QMenu;
class QTabWidget;
class StatisticsPage;
struct SchemaPart;

// The parts of the open ledger that the main window makes and owns, handed
// as one set to every service that works with them (backups, the pages'
// refresh, imports and exports, the shared ledger's copies). A service keeps
// the pointers it needs; none of them outlives the window.
struct LedgerParts {
    QMainWindow *window = nullptr; // the parent of every dialog
    QMenu *fileMenu = nullptr;     // 文件, where the services add their items
    QMenu *editMenu = nullptr;     // 编辑 (EditMenu), likewise
    LedgerConnection *connection = nullptr;
    Dataset *incomeList = nullptr;     // the income list (table gain)
    Dataset *expenseList = nullptr;    // the expense list (table expen)
    Dataset *statisticsList = nullptr; // the sums of the statistics page
    QTabWidget *pages = nullptr;       // the page control: which page the user is on
    LedgerPage *incomePage = nullptr;
    LedgerPage *expensePage = nullptr;
    StatisticsPage *statisticsPage = nullptr;
    ChartsPage *chartsPage = nullptr;
    // The ledger's parts beyond gain and expen that the program knows (each
    // feature's SchemaPart), and what opening the ledger found of them:
    // which a feature may use now (LedgerSchema::available()).
    std::vector<const SchemaPart *> schemaParts;
    LedgerSchema *schema = nullptr;
    // The family's accounts (when schema says "accounts" is available).
    AccountBook *accounts = nullptr;
    BackupBeforeChange *backupBeforeChange = nullptr; // a copy of the ledger before an import changes it
};

// Closing and opening the ledger again under the window, after its file was
// replaced under the program or a backup was put in its place.
namespace LedgerReopen {

// What the two lists read once the ledger is open again.
enum class Lists {
    Whole, // the whole table each, as at start-up
    Shown, // each its own last statement, so that a month shown stays
};

// Closes the three lists, then the connection. An entry being typed is
// given up: the caller asks about it first.
void close(const LedgerParts &parts);

// Opens the connection, brings the ledger's own tables up to date (into
// parts.schema, see LedgerSchema) and opens the two lists. With Lists::Shown every view that
// follows the ledger is told to read it anew as well. Throws LedgerError.
void open(const LedgerParts &parts, Lists lists);

} // namespace LedgerReopen
