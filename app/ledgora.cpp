// Ledgora: household income and expense bookkeeping.
#include "program.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ledgora"));
    return runProgram();
}
