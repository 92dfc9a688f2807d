#pragma once

#include <QString>

// Where the program looks for its ledger at start.
//
// - CurrentFolder (started without options): the bare name "Ledgora.mdb",
//   looked up in the current directory; a missing file is refused.
// - UserData (the desktop entry's start): "Ledgora.mdb" in the per-user data
//   folder (QStandardPaths::AppDataLocation, ~/.local/share/Ledgora). This is
//   the one place where a missing ledger is made, empty, at first start.
// - Named: a folder (its "Ledgora.mdb") or a ledger file the user named;
//   a missing file is refused.
struct LedgerPlace {
    enum class Kind { CurrentFolder, UserData, Named };

    Kind kind = Kind::CurrentFolder;
    // For Named: the folder or file, as the user wrote it.
    QString named;

    static LedgerPlace userData() { return {Kind::UserData, {}}; }
    static LedgerPlace at(const QString &folderOrFile) { return {Kind::Named, folderOrFile}; }

    // The ledger file: the bare name for CurrentFolder, an absolute path otherwise.
    QString filePath() const;

    // Whether a missing ledger here is made at first start.
    bool makesMissingLedger() const { return kind == Kind::UserData; }
};

// The file name of a ledger inside a folder.
inline QString ledgerFileName() { return QStringLiteral("Ledgora.mdb"); }
