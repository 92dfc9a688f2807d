/*
 * Prepares a test's settings folder: creates it, points XDG_CONFIG_HOME at it, then stores one
 * preset, written out when the local QSettings object is destroyed.
 */
#include "settingsfolder.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace SettingsFolder {

void use(const QString &folder)
{
    QDir().mkpath(folder + QStringLiteral("/Ledgora"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder));
    QSettings settings(folder + QStringLiteral("/Ledgora/Ledgora.conf"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("categories/askNewItem"), false);
}

} // namespace SettingsFolder
