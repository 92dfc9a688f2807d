#pragma once

#include "store/jet/jetreaderprocess.h"

#include <QApplication>
#include <QTest>

#include <optional>

// The main() of a window test program that reads old ledgers: as the
// program does, it first serves as the Jet reader's child when started as
// one (the reader starts this very executable), and otherwise runs the
// tests as QTEST_MAIN would.
#define LEDGORA_TEST_MAIN_SERVING_JET(TestObject)                                                                      \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        if (const std::optional<int> served = JetReaderProcess::serveIfAsked(argc, argv))                              \
            return *served;                                                                                            \
        QApplication app(argc, argv);                                                                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestObject test;                                                                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
