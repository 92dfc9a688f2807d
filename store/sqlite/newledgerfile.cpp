/*
 * Makes a hidden temporary file beside a target, and offers the sync and rename that put a
 * finished file in its place. The constructor clears away abandoned files of the same pattern,
 * then creates its own and locks it; the destructor deletes it unless release() was called. The
 * lock is how removeAbandoned() tells a file in use from a leftover.
 */
#include "newledgerfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace NewLedgerFile {

QString Temporary::pattern(const QFileInfo &target, const QString &doing)
{
    // For "Ledgora.mdb" and "copy" this is ".Ledgora-copy-*.tmp".
    return QStringLiteral(".") + target.completeBaseName() + QLatin1Char('-') + doing + QStringLiteral("-*.tmp");
}

Temporary::Temporary(const QString &target, const QString &doing)
{
    const QFileInfo info(target);
    removeAbandoned(info, doing);
    QString name = pattern(info, doing);
    name.replace(QLatin1Char('*'), QStringLiteral("XXXXXX"));
    QTemporaryFile file(info.absolutePath() + QLatin1Char('/') + name);
    // `file` ends with this constructor and would otherwise delete the file with it.
    file.setAutoRemove(false);
    if (!file.open()) {
        m_error = file.errorString();
        return;
    }
    m_path = file.fileName();
    m_lock = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
    if (m_lock >= 0)
        ::flock(m_lock, LOCK_EX | LOCK_NB);
}

Temporary::~Temporary()
{
    if (isOpen() && !m_released) {
        QFile::remove(m_path);
        QFile::remove(m_path + QStringLiteral("-journal"));
    }
    // Closing gives up the lock, so it comes after the removal.
    if (m_lock >= 0)
        ::close(m_lock);
}

void Temporary::removeAbandoned(const QFileInfo &target, const QString &doing)
{
    const QDir folder = target.absoluteDir();
    // The names begin with a dot, so they are listed only with QDir::Hidden.
    const QStringList names = folder.entryList({pattern(target, doing)}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QString path = folder.filePath(name);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // Held by a writer that is still running (this program or
        // another): left alone.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            QFile::remove(path);
            QFile::remove(path + QStringLiteral("-journal"));
        }
        ::close(fd);
    }
}

int sync(const QString &path, bool folder)
{
    const int fd = ::open(QFile::encodeName(path).constData(), (folder ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        return error;
    }
    ::close(fd);
    return 0;
}

int rename(const QString &from, const QString &to)
{
    // RENAME_NOREPLACE checks and renames in one step; a plain rename() would replace an existing
    // file.
    if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                    RENAME_NOREPLACE)
        != 0)
        return errno;
    return 0;
}

} // namespace NewLedgerFile
