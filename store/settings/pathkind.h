#pragma once

#include <QString>

// What stands at a path that the program means to read as a file.
namespace PathKind {

// What stands at `path` when it is there but no regular file (links
// followed), in words for a message: "命名管道", "文件夹", "设备文件",
// "套接字" or "特殊文件"; empty when it is a regular file or nothing is
// there. Such a thing is never to be opened: a named pipe would wait for a
// writer for ever, /dev/zero never ends.
QString notARegularFile(const QString &path);

} // namespace PathKind
