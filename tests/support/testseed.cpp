/*
 * Falls back to a fixed seed when the variable is unset or no valid unsigned number, and logs the
 * choice.
 */
#include "testseed.h"

#include <QByteArray>
#include <QtDebug>

quint32 testSeed()
{
    bool ok = false;
    const quint32 chosen = qEnvironmentVariable("LEDGORA_TEST_SEED").toUInt(&ok);
    const quint32 seed = ok ? chosen : 20240305u;
    qInfo("seed %u (LEDGORA_TEST_SEED chooses another)", seed);
    return seed;
}
