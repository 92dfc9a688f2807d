/*
 * Reads files whole into memory, so that two states of a folder can be compared as maps from file
 * name to content.
 */
#include "foldersnapshot.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

QMap<QString, QByteArray> folderBytes(const QString &dir)
{
    QMap<QString, QByteArray> s;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QString path = it.next();
        // Subfolders are listed but not entered, and they appear as "(unreadable)".
        s.insert(it.fileName(), fileBytes(path));
    }
    return s;
}
