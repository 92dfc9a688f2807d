#pragma once

#include <QString>

#include <functional>

// The window's way to a copy of the ledger before a change that an import
// or a conversion is about to make. The window owns one and hands it with
// its parts; the backup service, while one runs for the window, puts its
// step here, so that the code that changes the ledger needs no knowledge
// of where backups come from. A window without the service changes the
// ledger as it is.
class BackupBeforeChange {
public:
    // Makes a checked backup named after `reason`; true when it is on disk
    // (on a failure the user has been told why).
    using Step = std::function<bool(const QString &reason)>;

    // Puts the service's step in place; an empty one takes it away.
    void setStep(Step step) { m_step = std::move(step); }

    // True when no service runs for the window, or its backup is on disk.
    bool make(const QString &reason) const { return !m_step || m_step(reason); }

private:
    Step m_step;
};
