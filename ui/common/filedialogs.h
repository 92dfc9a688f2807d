#pragma once

#include <QFileDialog>
#include <QString>

class QWidget;

// The program's file dialogs. Each kind of file has a folder of its own
// that its dialogs start in: the folder where a file of that kind was last
// chosen (kept in the user's settings under [folders], across runs, while
// it still exists), else `fallback` when given, else the user's documents
// folder, else the home folder. Qt's own dialog shows its columns in
// Chinese (大小, 类型 with 文件夹 for a folder, sizes and dates as the
// Chinese locale writes them), where Qt's translation leaves them English
// or odd; a native dialog of the desktop speaks the desktop's language.
namespace FileDialogs {

enum class Kind {
    Ledger,    // ledgers: 打开账本…, 导入旧账本…, 复制为本地账本…
    Statement, // statements to import: 导入账单…
    Export,    // exported entries: 导出…
    Picture,   // chart pictures: 导出图片…
    Report,    // report PDFs: 报表另存为 PDF…
};

// The folder a dialog of `kind` starts in, as above.
QString folder(Kind kind, const QString &fallback = QString());

// Asks for an existing file to open; empty when the user cancels. The
// chosen file's folder becomes the kind's folder.
QString openFile(QWidget *parent, Kind kind, const QString &title, const QString &filter,
                 const QString &fallback = QString());

// Asks for a file to write, offering `name` in the kind's folder; empty
// when the user cancels. `selectedFilter`, when given, receives the filter
// the user chose. Asks before writing over a file unless `options` say not.
QString saveFile(QWidget *parent, Kind kind, const QString &title, const QString &name, const QString &filter,
                 QString *selectedFilter = nullptr, QFileDialog::Options options = {});

} // namespace FileDialogs
