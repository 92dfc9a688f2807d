#include "programsettings.h"

#include "pathkind.h"
#include "store/messages/message.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>

namespace ProgramSettings {

namespace {

// Why the settings file is not used: the path that is no regular file, and what it is.
struct Refusal {
    QString path;
    QString kind;
    bool lock = false;
};

std::optional<Refusal> refusal()
{
    const QString path = filePath();
    if (const QString kind = PathKind::notARegularFile(path); !kind.isEmpty())
        return Refusal{path, kind};
    // QSettings reads its lock file to see whether a lock is stale.
    const QString lock = path + QStringLiteral(".lock");
    if (const QString kind = PathKind::notARegularFile(lock); !kind.isEmpty())
        return Refusal{lock, kind, true};
    return std::nullopt;
}

struct State {
    bool told = false;
    std::unique_ptr<QTemporaryDir> standIn; // holds this run's settings when the file is not used
};

State &state()
{
    static State s;
    return s;
}

} // namespace

QString filePath()
{
    // QSettings' own place for the user's settings of "Ledgora" on this
    // system, without the other files it would also read.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Ledgora/Ledgora.conf");
}

std::unique_ptr<QSettings> open()
{
    if (!refusal())
        return std::make_unique<QSettings>(filePath(), QSettings::IniFormat);
    State &s = state();
    if (!s.standIn)
        s.standIn = std::make_unique<QTemporaryDir>();
    return std::make_unique<QSettings>(s.standIn->filePath(QStringLiteral("Ledgora.conf")), QSettings::IniFormat);
}

QString takeNotice()
{
    State &s = state();
    const std::optional<Refusal> r = refusal();
    if (!r || s.told)
        return {};
    s.told = true;
    const QString where = QDir::toNativeSeparators(r->path);
    const QString file = LedgerMessages::text(r->lock ? MessageId::SettingsLockFile : MessageId::SettingsFile);
    return LedgerMessages::text(MessageId::SettingsNotAFile, {file, where, r->kind});
}

} // namespace ProgramSettings
