#pragma once

#include <QString>

// What the program calls itself to the user (its product name, as in the
// main window's caption): the title of every message box it shows.
inline QString programName() { return QStringLiteral("Varnelo"); }

// The program's version, as the build gives it ("0.1").
inline QString programVersion() { return QStringLiteral(LEDGORA_VERSION); }
