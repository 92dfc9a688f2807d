#pragma once

#include <QString>

// What the program calls itself to the user (its product name, as in the
// main window's caption): the title of every message box it shows.
inline QString programName() { return QStringLiteral("Varnelo"); }
