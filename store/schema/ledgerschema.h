#pragma once

#include "schemapart.h"

#include <QString>
#include <QStringList>

#include <vector>

class LedgerConnection;

// Brings the program's own tables of an open ledger up to date, once, as it
// is opened, and says which parts the program may use.
//
// On the file (LedgerBackend::makesItsOwnTables()): when any part is behind
// what this program knows, a checked backup is made first (reason
// "升级前"), then every part's upgrade runs, and the versions are recorded,
// in one transaction: the ledger is upgraded whole or not at all. A part
// made at its first use (SchemaPart::atFirstUse) that the ledger does not
// have yet is NotYet on open, and made only when `use` is FirstUse, so that
// opening a ledger that never used the feature writes nothing to it; once
// the ledger has the part, an older version of it is upgraded on open. When the
// backup or the upgrade fails (a read-only file, a full disk, a lock held
// too long), nothing is changed and those parts are unavailable this time;
// the pages work as ever.
//
// On a server the program's roles may not make tables: the parts come from
// scripts/pg-setup-ledger, and a part that the server's ledger lacks (or
// has at an older version) is unavailable until it is run again.
//
// A part recorded at a newer version than this program knows was made by a
// newer program: its tables may hold what this one would misread or break,
// so it is unavailable, and the message says so; parts this program does
// not know at all are left alone (and named in the message). Income and
// expense are never affected: gain and expen are the same for every version.
class LedgerSchema {
public:
    enum class State {
        Current,  // as this program knows it
        Upgraded, // brought up to date just now
        Missing,  // behind, and could not be upgraded now (see reason)
        Newer,    // made by a newer program
        NotYet,   // on the file, a part made at its first use, not used yet
    };
    // Whether the parts made at their first use (SchemaPart::atFirstUse)
    // are brought up to date as well, as their feature is about to be used.
    enum class Use { Open, FirstUse };
    struct Part {
        const SchemaPart *part = nullptr;
        int found = 0; // the version the ledger had when opened
        State state = State::Current;
    };

    LedgerSchema() = default;

    // Reads the versions and upgrades what is behind, as the class comment
    // says. Never throws: a failure makes the parts concerned unavailable,
    // with the reason in message(). Throws LedgerError only when the ledger
    // cannot be read at all.
    static LedgerSchema bringUpToDate(LedgerConnection &connection, const std::vector<const SchemaPart *> &parts,
                                      Use use = Use::Open);

    // Whether the part's tables may be read and written now.
    bool available(const QByteArray &name) const;
    const std::vector<Part> &parts() const { return m_parts; }
    // Parts the ledger records that this program does not know.
    const QStringList &unknownParts() const { return m_unknown; }
    // Where the upgrade made its backup (empty when none was needed or made).
    const QString &backupPath() const { return m_backup; }

    // For the user, empty when every part is available: which parts cannot
    // be used and why, and what to do; that income and expense work as ever.
    QString message() const;

    // The table the versions are kept in.
    static constexpr const char *Table = "ledgora_schema";

private:
    std::vector<Part> m_parts;
    QStringList m_unknown;
    QString m_backup;
    QString m_reason; // why the upgrade did not run, for message()
    bool m_server = false;
};
