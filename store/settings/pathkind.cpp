#include "pathkind.h"

#include <QFile>

#include <sys/stat.h>

namespace PathKind {

QString notARegularFile(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("命名管道");
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("文件夹");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return QStringLiteral("设备文件");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("套接字");
    return QStringLiteral("特殊文件");
}

} // namespace PathKind
