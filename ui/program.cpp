#include "program.h"

#include "backupservice.h"
#include "errorreport.h"
#include "firststart.h"
#include "singleinstance.h"
#include "ledgerrecovery.h"
#include "tform2.h"
#include "windowmemory.h"

#include <QApplication>
#include <QDir>
#include <QSettings>

#include <memory>

namespace {

void bringToFront(QWidget *window)
{
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

int runProgram(const TForm1::Options &given, const StartOptions &start)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Ledgora"),
                       QStringLiteral("Ledgora"));
    // The user may keep the ledger of the desktop entry elsewhere: [ledger]
    // place= in the settings names that folder or file instead.
    LedgerPlace place = start.place;
    const QString chosenPlace = settings.value(QStringLiteral("ledger/place")).toString();
    if (place.kind == LedgerPlace::Kind::UserData && !chosenPlace.isEmpty())
        place = LedgerPlace::at(QDir::fromNativeSeparators(chosenPlace));

    TForm1::Options options = given;
    if (place.kind != LedgerPlace::Kind::CurrentFolder)
        options.databaseName = place.filePath();

    std::unique_ptr<SingleInstance> instance;
    if (start.singleInstance) {
        instance = std::make_unique<SingleInstance>(options.databaseName, QCoreApplication::instance());
        if (!instance->claim())
            return 0;
    }
    if (place.makesMissingLedger() && !ErrorReport::guard([&] { FirstStart::ensureLedger(options.databaseName); }))
        return 1;

    std::unique_ptr<TForm1> form1;
    bool opened = false;
    if (!ErrorReport::guard([&] {
            opened = LedgerRecovery::openOrRestore(options.databaseName, [&] { form1 = std::make_unique<TForm1>(options); });
        }) || !opened)
        return 1;
    TForm2 form2;
    form1->setAboutWindow(&form2);
    if (instance)
        QObject::connect(instance.get(), &SingleInstance::activationRequested, form1.get(),
                         [window = form1.get()] { bringToFront(window); });

    auto *backups = new BackupService(form1.get(), options.databaseName);
    if (WindowMemory::restore(form1.get(), settings))
        form1->show();
    else
        form1->showMaximized();
    backups->start();
    const int status = QApplication::exec();
    WindowMemory::save(form1.get(), settings);
    return status;
}
