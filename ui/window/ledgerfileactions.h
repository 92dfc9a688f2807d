#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

struct LedgerParts;
class LedgerConnection;
class QAction;
class QLabel;
class QMainWindow;

// The main window's knowledge of its ledger file: the status bar names the
// open file, and two items of the 文件 menu open another ledger (in a program
// of its own, which brings an already running one on that file to the front)
// and show the open file's folder in the file manager.
class LedgerFileActions : public QObject {
    Q_OBJECT
public:
    // Starts `program` with `arguments` on its own; false when it cannot.
    using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;

    // Adds the items to the parts' 文件 menu and the file's name to the
    // window's status bar. The connection must be open. Another ledger is
    // opened by `launcher` (by default QProcess::startDetached).
    explicit LedgerFileActions(const LedgerParts &parts, Launcher launcher = {});

    QAction *openAction() const { return m_open; }
    QAction *showAction() const { return m_show; }
    QLabel *pathLabel() const { return m_pathLabel; }

public slots:
    // Asks for a ledger file and starts the program on it. A file that
    // cannot be opened is reported by that program.
    void openAnother();
    // Opens the folder of the open ledger in the file manager; says so when
    // none can be started.
    void showInFileManager();

private:
    QMainWindow *m_window;
    const LedgerConnection *m_connection;
    QAction *m_open;
    QAction *m_show;
    QLabel *m_pathLabel;
    Launcher m_launcher;
};
