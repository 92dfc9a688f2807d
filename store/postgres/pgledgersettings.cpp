/*
 * Keeps the shared ledger's connection text in QSettings. save() passes it through
 * withoutPassword(), which has libpq parse it and writes the remaining options out again, so text
 * libpq cannot read throws before anything is stored.
 */
#include "pgledgersettings.h"

#include "store/messages/message.h"
#include "store/values/ledgererror.h"

#include <QSettings>

#include <libpq-fe.h>

namespace {

const QString key = QStringLiteral("sharedLedger/connection");

// A value as libpq's key=value form reads it: in single quotes, with
// backslash before a quote or a backslash.
QString quoted(const QString &value)
{
    QString text = value;
    // Backslashes go first; otherwise those added before quotes would be doubled too. a'b becomes
    // 'a\'b'.
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + text + u'\'';
}

} // namespace

namespace PgLedgerSettings {

QString withoutPassword(const QString &connectionInfo)
{
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(connectionInfo.toUtf8().constData(), &error);
    if (!options) {
        const QString details = QString::fromUtf8(error ? error : "").trimmed();
        // libpq allocated the message, so it is copied into `details` before being freed here.
        PQfreemem(error);
        throw LedgerError(LedgerError::Kind::BadValue, Message{MessageId::ServerSettingsUnreadable}, details);
    }
    QStringList parts;
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        // Options the text did not set have a null value.
        if (!o->val || QByteArray(o->keyword) == "password")
            continue;
        parts.append(QString::fromUtf8(o->keyword) + u'=' + quoted(QString::fromUtf8(o->val)));
    }
    PQconninfoFree(options);
    return parts.join(u' ');
}

void save(QSettings &settings, const QString &connectionInfo)
{
    settings.setValue(key, withoutPassword(connectionInfo));
}

QString load(const QSettings &settings) { return settings.value(key).toString(); }

} // namespace PgLedgerSettings
