/*
 * Works out permission bits for copies from the ledger's own bits, and makes folders and files
 * through POSIX calls that take the mode at creation. fileMode() and folderMode() both start from
 * ledgerBits(), whose 0 for an unreadable ledger leaves the owner's bits alone. copyBytes() opens
 * its target through create(), so it too refuses a name already taken. Failures are passed back as
 * errno values, read before a later call can overwrite them.
 */
#include "ledgercopy.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace LedgerCopy {

namespace {

// The ledger's permission bits; none when it cannot be looked at.
mode_t ledgerBits(const QString &ledgerPath)
{
    struct stat st {};
    if (::stat(QFile::encodeName(ledgerPath).constData(), &st) != 0)
        return 0;
    return st.st_mode & 0777;
}

// The caller's errno is evaluated into `error` before close() runs, so close() cannot replace it.
int closeKeepingError(int fd, int error)
{
    ::close(fd);
    return error;
}

} // namespace

mode_t fileMode(const QString &ledgerPath)
{
    return S_IRUSR | S_IWUSR | (ledgerBits(ledgerPath) & (S_IRGRP | S_IROTH));
}

mode_t folderMode(const QString &ledgerPath)
{
    // A ledger of 0640 gives a folder of 0750, one of 0660 gives 0770.
    const mode_t bits = ledgerBits(ledgerPath);
    mode_t mode = S_IRWXU;
    if (bits & S_IRGRP)
        mode |= S_IRGRP | S_IXGRP;
    if (bits & S_IWGRP)
        mode |= S_IWGRP | S_IXGRP;
    if (bits & S_IROTH)
        mode |= S_IROTH | S_IXOTH;
    if (bits & S_IWOTH)
        mode |= S_IWOTH | S_IXOTH;
    return mode;
}

int makeFolder(const QString &path, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), mode) == 0)
        return 0;
    const int error = errno;
    struct stat st {};
    if (error != EEXIST || ::stat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return error;
    // Old backups in a folder that is too open are closed off with it.
    const mode_t now = st.st_mode & 07777;
    // With `mode` 0700 a folder at 0755 has 0055 too much and becomes 0700. ~0777 keeps the setgid
    // and sticky bits.
    if ((now & ~mode & 0777) != 0)
        ::chmod(name.constData(), now & (mode | ~mode_t(0777)));
    return 0;
}

int create(const QString &path, mode_t mode)
{
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

int copyBytes(const QString &from, const QString &to, mode_t mode)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    const int out = create(to, mode);
    if (out < 0)
        return closeKeepingError(in, errno);
    int error = 0;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got < 0)
                error = errno;
            break;
        }
        for (ssize_t written = 0; written < got && error == 0;) {
            const ssize_t n = ::write(out, buffer.data() + written, size_t(got - written));
            if (n < 0 && errno == EINTR)
                continue;
            // A write of 0 bytes becomes ENOSPC, otherwise this loop would never end.
            if (n <= 0)
                error = n < 0 ? errno : ENOSPC;
            else
                written += n;
        }
        if (error)
            break;
    }
    if (error == 0 && ::fsync(out) != 0)
        error = errno;
    ::close(in);
    if (::close(out) != 0 && error == 0)
        error = errno;
    // Reached only after create() made the file, so a file that was there before is never removed.
    if (error)
        ::unlink(QFile::encodeName(to).constData());
    return error;
}

} // namespace LedgerCopy
