#pragma once

#include "mainwindow.h"

// The program from start to end: creates the main window (which opens the
// ledger), the hidden About window, and runs the event loop with the main
// window maximized. When the main window cannot be created, its error is
// reported and 1 is returned without showing a window; otherwise the event
// loop's exit code.
int runProgram(const MainWindow::Options &options = MainWindow::Options());
