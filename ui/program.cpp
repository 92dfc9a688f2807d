#include "program.h"

#include "errorreport.h"
#include "firststart.h"
#include "singleinstance.h"
#include "tform2.h"
#include "windowmemory.h"

#include <QApplication>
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
    TForm1::Options options = given;
    if (start.place.kind != LedgerPlace::Kind::CurrentFolder)
        options.databaseName = start.place.filePath();

    std::unique_ptr<SingleInstance> instance;
    if (start.singleInstance) {
        instance = std::make_unique<SingleInstance>(options.databaseName, QCoreApplication::instance());
        if (!instance->claim())
            return 0;
    }
    if (start.place.makesMissingLedger() && !ErrorReport::guard([&] { FirstStart::ensureLedger(options.databaseName); }))
        return 1;

    std::unique_ptr<TForm1> form1;
    if (!ErrorReport::guard([&] { form1 = std::make_unique<TForm1>(options); }))
        return 1;
    TForm2 form2;
    form1->setAboutWindow(&form2);
    if (instance)
        QObject::connect(instance.get(), &SingleInstance::activationRequested, form1.get(),
                         [window = form1.get()] { bringToFront(window); });

    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Ledgora"),
                       QStringLiteral("Ledgora"));
    if (WindowMemory::restore(form1.get(), settings))
        form1->show();
    else
        form1->showMaximized();
    const int status = QApplication::exec();
    WindowMemory::save(form1.get(), settings);
    return status;
}
