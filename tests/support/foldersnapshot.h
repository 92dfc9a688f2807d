#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// The bytes of a file, or "(unreadable)".
QByteArray fileBytes(const QString &path);

// Every file in a folder, hidden ones included, with its bytes: compared
// before and after, it shows a changed ledger and a journal left behind.
QMap<QString, QByteArray> folderBytes(const QString &dir);
