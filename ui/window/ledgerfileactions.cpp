/*
 * Names the open ledger file in the status bar and adds two menu items, whose slots both start
 * from the connection's file path. The constructor reads that path once for the label, while the
 * slots read it anew at each use. Another ledger goes to a separate process through the launcher,
 * so this window keeps its own. A failed launch or folder opening is reported through ErrorReport.
 */
#include "ledgerfileactions.h"

#include "store/sqlite/ledgerconnection.h"
#include "ui/common/errorreport.h"
#include "ui/common/filedialogs.h"
#include "ui/common/ledgerparts.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QStatusBar>
#include <QUrl>

namespace {

// For display only: the paths handed to the launcher and the file manager do not pass through
// here.
QString shown(const QString &path) { return QDir::toNativeSeparators(path); }

} // namespace

LedgerFileActions::LedgerFileActions(const LedgerParts &parts, Launcher launcher)
    : QObject(parts.window), m_window(parts.window), m_connection(parts.connection),
      m_launcher(launcher ? std::move(launcher) : Launcher([](const QString &program, const QStringList &arguments) {
          // An empty std::function tests false, so this default takes its place and openAnother
          // can call m_launcher without a check.
          return QProcess::startDetached(program, arguments);
      }))
{
    m_open = parts.fileMenu->addAction(QStringLiteral("打开账本(&O)…"));
    m_open->setObjectName(QStringLiteral("OpenLedgerAction"));
    m_open->setShortcut(QKeySequence::Open);
    m_show = parts.fileMenu->addAction(QStringLiteral("在文件管理器中显示账本(&S)"));
    m_show->setObjectName(QStringLiteral("ShowLedgerAction"));
    connect(m_open, &QAction::triggered, this, &LedgerFileActions::openAnother);
    connect(m_show, &QAction::triggered, this, &LedgerFileActions::showInFileManager);

    const QString path = shown(m_connection->filePath());
    m_pathLabel = new QLabel(QStringLiteral("账本：") + path, m_window);
    m_pathLabel->setObjectName(QStringLiteral("LedgerPathLabel"));
    m_pathLabel->setTextFormat(Qt::PlainText);
    m_pathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pathLabel->setToolTip(path);
    m_window->statusBar()->addWidget(m_pathLabel, 1);
}

void LedgerFileActions::openAnother()
{
    const QString folder = QFileInfo(m_connection->filePath()).absolutePath();
    const QString file = FileDialogs::openFile(m_window, FileDialogs::Kind::Ledger, QStringLiteral("打开账本"),
                                               QStringLiteral("账本 (*.mdb);;所有文件 (*)"), folder);
    // An empty name means that the dialog was cancelled.
    if (file.isEmpty())
        return;
    const QString program = QCoreApplication::applicationFilePath();
    // Made absolute, since a relative path would be resolved against the new process's working
    // directory.
    const QStringList arguments{QStringLiteral("--ledger"), QFileInfo(file).absoluteFilePath()};
    if (!m_launcher(program, arguments))
        ErrorReport::show(QStringLiteral("无法启动程序来打开账本“%1”。").arg(shown(file)));
}

void LedgerFileActions::showInFileManager()
{
    const QString folder = QFileInfo(m_connection->filePath()).absolutePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        ErrorReport::show(QStringLiteral("无法打开文件管理器来显示文件夹“%1”。").arg(shown(folder)));
}
