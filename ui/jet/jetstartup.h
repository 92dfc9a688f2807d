#pragma once

#include <QString>

class QWidget;

// The start-up step for a ledger file that is an old Access (Jet) ledger:
// runs before the main window is built. The file is read first, then one
// question says what it is and how many income and expense entries it
// holds, and offers to convert it. Yes converts it (the old file is kept
// beside the new ledger, unchanged) and the program goes on to open the
// new ledger; No leaves the file as it is and the program ends.
namespace JetStartup {

enum class Outcome {
    NotJet,    // not a Jet file: start as usual
    Converted, // now a ledger: start as usual
    Stop,      // declined, cancelled or failed (reported): end with status 1
};

Outcome offer(const QString &databaseName);

} // namespace JetStartup
