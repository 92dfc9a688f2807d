#pragma once

#include <QtGlobal>

// The seed of a random test: fixed, so that every run tries the same cases
// and a failure can be run again, and printed with the test's output.
// LEDGORA_TEST_SEED chooses another one (a number).
quint32 testSeed();
