/*
 * Builds the main window under an error guard, gives it an About window that lives on the stack,
 * and runs the event loop.
 */
#include "program.h"

#include "errorreport.h"
#include "aboutwindow.h"

#include <QApplication>

#include <memory>

int runProgram(const MainWindow::Options &options)
{
    std::unique_ptr<MainWindow> window;
    if (!ErrorReport::guard([&] { window = std::make_unique<MainWindow>(options); }))
        return 1;
    AboutWindow about;
    window->setAboutWindow(&about);
    window->showMaximized();
    return QApplication::exec();
}
