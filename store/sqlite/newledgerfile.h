#pragma once

#include <QFileInfo>
#include <QString>

// A new ledger file is written under a hidden temporary name beside where
// it will go, synced, and given its name only when whole, never over a file
// that has taken the name meanwhile. A conversion of an old ledger and a
// copy from a shared ledger both write their files this way; each says in
// its own words what went wrong.
namespace NewLedgerFile {

// The hidden temporary file beside `target`: ".NAME-DOING-XXXXXX.tmp",
// where DOING says what writes it ("转换中", "复制中"). It is removed with
// its journal unless released. While it lives it is held with an exclusive
// flock(), which ends with the process however the process ends: a file of
// this name that nobody holds is what a killed writer left, and making a
// new one beside it removes it.
class Temporary {
public:
    Temporary(const QString &target, const QString &doing);
    ~Temporary();
    Temporary(const Temporary &) = delete;
    Temporary &operator=(const Temporary &) = delete;

    // False when the file could not be made: errorString() says why.
    bool isOpen() const { return !m_path.isEmpty(); }
    QString errorString() const { return m_error; }
    QString path() const { return m_path; }
    // Keeps the file (it has taken its name).
    void release() { m_released = true; }

    // The names such files have beside `target`, as a QDir wildcard.
    static QString pattern(const QFileInfo &target, const QString &doing);

private:
    static void removeAbandoned(const QFileInfo &target, const QString &doing);

    QString m_path;
    QString m_error;
    int m_lock = -1;
    bool m_released = false;
};

// fsync() of a file or of a folder (its entries): 0, or the errno.
int sync(const QString &path, bool folder);
// Gives `from` the name `to` unless `to` exists: 0, or the errno (EEXIST
// when the name was taken).
int rename(const QString &from, const QString &to);

} // namespace NewLedgerFile
