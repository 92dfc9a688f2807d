#pragma once

#include "startoptions.h"
#include "ui/window/mainwindow.h"

// The program from start to end: finds the ledger that `start` names (for
// the per-user data folder, [ledger] place= in the settings may name another
// folder or file; a first start in the data folder itself says so and makes
// the ledger empty), makes sure no other program runs on that file (unless
// `start` allows it; a second start brings the running program to the front
// and returns 0), creates the main window (which opens the ledger) and the
// hidden About window, shows the main window as it was left last time
// (maximized the first time) and runs the event loop. When the ledger cannot
// be found, made or opened, the error is reported and 1 is returned without
// showing a window; otherwise the event loop's exit code. A shared ledger
// whose server cannot be reached is waited for (ServerWait: 重试, by itself
// after a countdown, or 打开其他账本…, which goes on with the chosen file
// as if it had been named); 退出 there returns 1.
// `options.databaseName` is used when `start` names no place of its own.
// When the settings file cannot be used (ProgramSettings), a box says so
// first, once, and the program goes on with the defaults.
int runProgram(const MainWindow::Options &options = MainWindow::Options(), const StartOptions &start = StartOptions());
