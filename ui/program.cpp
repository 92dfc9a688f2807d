#include "program.h"

#include "backupservice.h"
#include "errorreport.h"
#include "ledgerrecovery.h"
#include "tform2.h"

#include <QApplication>

#include <memory>

int runProgram(const TForm1::Options &options)
{
    std::unique_ptr<TForm1> form1;
    bool opened = false;
    if (!ErrorReport::guard([&] {
            opened = LedgerRecovery::openOrRestore(options.databaseName, [&] { form1 = std::make_unique<TForm1>(options); });
        }) || !opened)
        return 1;
    TForm2 form2;
    form1->setAboutWindow(&form2);
    auto *backups = new BackupService(form1.get(), options.databaseName);
    form1->showMaximized();
    backups->start();
    return QApplication::exec();
}
