/*
 * Asks stat() what a path leads to and picks the word for anything but a regular file, without
 * opening it.
 */
#include "pathkind.h"

#include "store/messages/message.h"

#include <QFile>

#include <sys/stat.h>

namespace PathKind {

QString notARegularFile(const QString &path)
{
    struct stat st;
    // A failing stat() ends here too, so a missing file and a dangling link both give an empty
    // text.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    if (S_ISFIFO(st.st_mode))
        return LedgerMessages::text(MessageId::PathNamedPipe);
    if (S_ISDIR(st.st_mode))
        return LedgerMessages::text(MessageId::PathFolder);
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return LedgerMessages::text(MessageId::PathDevice);
    if (S_ISSOCK(st.st_mode))
        return LedgerMessages::text(MessageId::PathSocket);
    return LedgerMessages::text(MessageId::PathSpecial);
}

} // namespace PathKind
