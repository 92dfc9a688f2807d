#pragma once

#include <QApplication>
#include <QDir>
#include <QTest>

// The main() of a test program that can also draw pictures for a person to
// look at: `tst_x --screenshots FOLDER` (under a real display, xvfb-run)
// calls the test object's saveScreenshots(FOLDER) and runs no test; any other
// arguments run the tests as QTEST_MAIN would. scripts/screenshots runs every
// such program this way. Keeping the pictures out of the test run means no
// test is skipped for want of a variable, and no test passes without looking.
#define LEDGORA_TEST_MAIN_WITH_SCREENSHOTS(TestObject)                                                                 \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        QApplication app(argc, argv);                                                                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestObject test;                                                                                               \
        if (argc == 3 && qstrcmp(argv[1], "--screenshots") == 0) {                                                     \
            const QString folder = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();                               \
            QDir().mkpath(folder);                                                                                     \
            test.saveScreenshots(folder);                                                                              \
            return 0;                                                                                                  \
        }                                                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
