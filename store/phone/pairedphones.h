#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class QSettings;

// An entry a phone added to a ledger: which ledger (LedgerConnection's
// databaseName(): the file's path or the server's database), which table
// ("gain", "expen") and the row's key.
struct PhoneEntryRef {
    QString ledger;
    QString table;
    qint64 key = 0;
    friend bool operator==(const PhoneEntryRef &, const PhoneEntryRef &) = default;
};

// A phone paired with this computer. Its token is never kept: only its
// SHA-256 (the token is 256 random bits, so no slower hash is needed to
// keep it from being guessed back).
struct PairedPhone {
    QString id;                   // random, 16 hex digits; names the phone in requests and the window
    QString name;                 // what the family calls it: "妈妈的手机"
    QByteArray tokenHash;         // SHA-256 of the token, hex
    QDateTime created;            // UTC
    QDateTime lastSeen;           // UTC, the last request that carried its token
    QList<PhoneEntryRef> entries; // what it added, oldest first, at most MaxEntries (enough for a month)
    // The account its last entry went to, preselected for the next one
    // (an account's id means something in one ledger only).
    QString accountLedger;
    qint64 account = 0;
};

// The phones paired with this computer, kept in the program's settings
// (group "phones"), not in the ledger: a pairing is between a phone and the
// computer that serves the page (its cookie is for that computer's address
// only), a removed phone must stay removed when an older copy of the ledger
// is restored from a backup, and a ledger file that is copied or shared
// carries no credentials.
class PairedPhones {
public:
    static constexpr int MaxNameLength = 30;
    static constexpr int MaxEntries = 200;

    // Reads the phones kept in `settings` (none when it holds none).
    void readFrom(QSettings &settings);
    // Replaces what `settings` keeps of the phones with these.
    void writeTo(QSettings &settings) const;

    const QList<PairedPhone> &phones() const { return m_phones; }

    // The name as kept: blanks around it and control characters dropped,
    // at most MaxNameLength characters; "手机" when nothing is left.
    static QString cleanName(const QString &name);

    // Pairs a new phone and returns its token (43 characters, base64url of
    // 32 bytes from the system's random source), which only the phone keeps.
    QByteArray add(const QString &name, const QDateTime &now);
    // The phone whose token this is, or nullptr; compares the hashes in a
    // time that does not depend on where they differ.
    PairedPhone *find(const QByteArray &token);
    PairedPhone *byId(const QString &id);
    // Removes the phone: its token is good for nothing from now on.
    // Returns whether it was there.
    bool remove(const QString &id);
    // Records an entry the phone added; the oldest is dropped beyond MaxEntries.
    void addEntry(const QString &id, const PhoneEntryRef &entry);
    // Forgets an entry (taken back).
    void dropEntry(const QString &id, const PhoneEntryRef &entry);

    static QByteArray hashOf(const QByteArray &token);

private:
    QList<PairedPhone> m_phones;
};
