#include "program.h"

#include "errorreport.h"
#include "tform2.h"

#include <QApplication>

#include <memory>

int runProgram(const TForm1::Options &options)
{
    std::unique_ptr<TForm1> form1;
    if (!ErrorReport::guard([&] { form1 = std::make_unique<TForm1>(options); }))
        return 1;
    TForm2 form2;
    form1->setAboutWindow(&form2);
    form1->showMaximized();
    return QApplication::exec();
}
