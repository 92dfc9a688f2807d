#pragma once

#include <QString>
#include <QStringList>

// One run of the program from the command line, to its end: how it ended
// (its exit code, or -1 when it crashed or did not end within `timeoutMs`)
// and what it wrote.
struct ProgramRun {
    int status = -1;
    QString out;
    QString err;
};

ProgramRun runProgram(const QString &program, const QStringList &arguments, int timeoutMs);
