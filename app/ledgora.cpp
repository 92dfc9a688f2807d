// Ledgora: household income and expense bookkeeping.
#include "chinesetranslation.h"
#include "commandline.h"
#include "program.h"
#include "programicon.h"
#include "startoptions.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char *argv[])
{
    if (const auto status = CommandLine::run(argc, argv))
        return *status;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ledgora"));
    QGuiApplication::setDesktopFileName(QStringLiteral("ledgora"));
    QApplication::setWindowIcon(programIcon());
    installChineseTranslation();

    QCommandLineParser parser;
    parser.addHelpOption();
    addStartOptions(parser);
    parser.process(application);
    return runProgram(MainWindow::Options(), readStartOptions(parser));
}
