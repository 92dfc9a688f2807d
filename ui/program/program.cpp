#include "program.h"

#include "firststart.h"
#include "serverwait.h"
#include "singleinstance.h"
#include "store/postgres/pgledgersettings.h"
#include "store/settings/programsettings.h"
#include "ui/about/aboutwindow.h"
#include "ui/backup/backupservice.h"
#include "ui/backup/ledgerrecovery.h"
#include "ui/common/errorreport.h"
#include "ui/common/filedialogs.h"
#include "ui/common/programname.h"
#include "ui/jet/jetstartup.h"
#include "ui/window/windowmemory.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSettings>

#include <algorithm>
#include <memory>

namespace {

void bringToFront(QWidget *window)
{
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

// Says once that the settings file is not used and why.
void tellSettingsNotUsed()
{
    const QString notice = ProgramSettings::takeNotice();
    if (notice.isEmpty())
        return;
    QMessageBox box(QMessageBox::Warning, programName(), notice, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

int runProgram(const MainWindow::Options &given, const StartOptions &start)
{
    const std::unique_ptr<QSettings> settingsFile = ProgramSettings::open();
    QSettings &settings = *settingsFile;
    tellSettingsNotUsed();
    // The user may keep the ledger of the desktop entry elsewhere: [ledger]
    // place= in the settings names that folder or file instead.
    LedgerPlace place = start.place;
    const QString chosenPlace = settings.value(QStringLiteral("ledger/place")).toString();
    if (place.kind == LedgerPlace::Kind::UserData && !chosenPlace.isEmpty())
        place = LedgerPlace::at(QDir::fromNativeSeparators(chosenPlace));

    MainWindow::Options options = given;
    if (place.kind != LedgerPlace::Kind::CurrentFolder)
        options.databaseName = place.filePath();

    // The shared ledger on a server: --server, else the one remembered,
    // unless a file was named. Several copies of the program may have it
    // open, and the file's first start, conversion, recovery and backups
    // do not apply to it.
    options.server = start.server;
    if (options.server.isEmpty() && start.place.kind != LedgerPlace::Kind::Named)
        options.server = PgLedgerSettings::load(settings);
    std::unique_ptr<MainWindow> window;
    // A server that cannot be reached is waited for, as long as the user
    // likes; another ledger file may be opened instead.
    for (int wait = ServerWait::FirstWait; !options.server.isEmpty() && !window;
         wait = std::min(wait * 2, ServerWait::LongestWait)) {
        QString unreachable;
        if (!ErrorReport::guard([&] {
                try {
                    window = std::make_unique<MainWindow>(options);
                } catch (const LedgerError &e) {
                    if (e.kind() != LedgerError::Kind::Unreachable)
                        throw;
                    unreachable = e.message();
                }
            }))
            return 1;
        if (window)
            break;
        switch (ServerWait::ask(unreachable, wait)) {
        case ServerWait::Choice::Retry: break;
        case ServerWait::Choice::OpenOther: {
            const QString file = FileDialogs::openFile(nullptr, FileDialogs::Kind::Ledger, QStringLiteral("打开账本"),
                                                       QStringLiteral("账本 (*.mdb);;所有文件 (*)"));
            if (file.isEmpty())
                break; // back to waiting
            options.server.clear();
            place = LedgerPlace::at(file);
            options.databaseName = file;
            break;
        }
        case ServerWait::Choice::Quit: return 1;
        }
    }
    if (window) {
        AboutWindow about;
        window->setAboutWindow(&about);
        if (WindowMemory::restore(window.get(), settings))
            window->show();
        else
            window->showMaximized();
        const int status = QApplication::exec();
        WindowMemory::save(window.get(), settings);
        return status;
    }

    std::unique_ptr<SingleInstance> instance;
    if (start.singleInstance) {
        instance = std::make_unique<SingleInstance>(options.databaseName, QCoreApplication::instance());
        if (!instance->claim())
            return 0;
    }
    if (place.makesMissingLedger() && !ErrorReport::guard([&] { FirstStart::ensureLedger(options.databaseName); }))
        return 1;

    if (JetStartup::offer(options.databaseName) == JetStartup::Outcome::Stop)
        return 1;
    bool opened = false;
    if (!ErrorReport::guard([&] {
            opened = LedgerRecovery::openOrRestore(options.databaseName,
                                                   [&] { window = std::make_unique<MainWindow>(options); });
        })
        || !opened)
        return 1;
    AboutWindow about;
    window->setAboutWindow(&about);
    if (instance)
        QObject::connect(instance.get(), &SingleInstance::activationRequested, window.get(),
                         [window = window.get()] { bringToFront(window); });

    auto *backups = new BackupService(window->parts(), options.databaseName);
    if (WindowMemory::restore(window.get(), settings))
        window->show();
    else
        window->showMaximized();
    backups->start();
    const int status = QApplication::exec();
    WindowMemory::save(window.get(), settings);
    return status;
}
