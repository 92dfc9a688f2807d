/*
 * Compares the versions recorded in the ledger with those the program's parts declare, and on a
 * file brings lagging parts up in one transaction after making a backup. bringUpToDate() does the
 * work and fills in the states, the unknown names, the backup path and a reason; available() and
 * message() only read that result. The versions are read twice: first to decide whether anything
 * must be written, then inside the transaction to decide which upgrades still have to run.
 */
#include "ledgerschema.h"

#include "store/backup/backups.h"
#include "store/messages/message.h"
#include "store/sqlite/ledgerbackend.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/storeinternal.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>

#include <sqlite3.h>

namespace {

// A ledger without the version table gives an empty hash, so lookups with a default of 0 treat its
// parts as not made yet.
QHash<QByteArray, int> recordedVersions(LedgerBackend &backend)
{
    QHash<QByteArray, int> versions;
    if (!backend.hasTable(LedgerSchema::Table))
        return versions;
    // SQLite lets a TEXT PRIMARY KEY hold NULL, so a row without a part name is skipped here.
    for (const auto &row : backend.run(QStringLiteral("SELECT part, version FROM ledgora_schema")))
        if (row.size() == 2 && row[0].isValid())
            versions.insert(row[0].toString().toUtf8(), row[1].toInt());
    return versions;
}

} // namespace

LedgerSchema LedgerSchema::bringUpToDate(LedgerConnection &connection, const std::vector<const SchemaPart *> &parts,
                                         Use use)
{
    LedgerBackend &backend = StoreInternal::backend(connection);
    LedgerSchema schema;
    schema.m_server = !backend.makesItsOwnTables();
    const QHash<QByteArray, int> found = recordedVersions(backend);

    bool behind = false;
    for (const SchemaPart *part : parts) {
        Part p{part, found.value(part->name, 0), State::Current};
        // The order of the tests matters. With a known version of 2, a recorded 3 is Newer and a
        // recorded 1 is Missing; a recorded 0 is NotYet only for a first-use part on a file opened
        // with Use::Open. Missing is provisional until the commit, and it alone sets `behind`;
        // NotYet must not, or merely opening a ledger would write to it.
        if (p.found > part->version)
            p.state = State::Newer;
        else if (p.found == 0 && part->atFirstUse && use == Use::Open && !schema.m_server)
            p.state = State::NotYet;
        else if (p.found < part->version)
            behind = true, p.state = State::Missing;
        schema.m_parts.push_back(p);
    }
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        if (std::none_of(parts.begin(), parts.end(), [&](const SchemaPart *p) { return p->name == it.key(); }))
            schema.m_unknown << QString::fromUtf8(it.key());
    // QHash has no fixed iteration order; sorting keeps the message the same from run to run.
    schema.m_unknown.sort();
    if (!behind || schema.m_server)
        return schema;

    // A file this program may not write is left as it is, and nothing is
    // written beside it either (no backup of an upgrade that cannot run).
    if (sqlite3_db_readonly(StoreInternal::handle(connection), "main") == 1) {
        schema.m_reason = LedgerMessages::text(MessageId::SchemaReadOnly);
        return schema;
    }
    // The ledger as it was, checked, before anything of it changes.
    try {
        // The path stays set if the upgrade below fails, so backupPath() can name a backup of a
        // ledger that was not upgraded.
        schema.m_backup = Backups(connection.filePath()).make(QStringLiteral("升级前")).path;
    } catch (const BackupError &e) {
        schema.m_reason = LedgerMessages::text(MessageId::SchemaBackupFailed, {e.reason()});
        return schema;
    }
    try {
        LedgerBackend::Transaction transaction(backend);
        backend.run(QStringLiteral("CREATE TABLE IF NOT EXISTS ledgora_schema ("
                                   "part TEXT PRIMARY KEY, version INTEGER NOT NULL)"));
        // Read again under the write lock: another program may have
        // upgraded the ledger since the versions were first read.
        const QHash<QByteArray, int> now = recordedVersions(backend);
        for (Part &p : schema.m_parts) {
            // If the first read found 1 and another program has since recorded 2, a part of
            // version 2 is skipped here instead of having its upgrade run twice.
            const int from = now.value(p.part->name, 0);
            if (p.state != State::Missing || from >= p.part->version)
                continue;
            if (p.part->upgradeFile)
                p.part->upgradeFile(backend, from);
            // The version is written in the same transaction as the tables, so a rollback undoes
            // both together.
            backend.run(QStringLiteral("INSERT INTO ledgora_schema (part, version) VALUES (?, ?) "
                                       "ON CONFLICT (part) DO UPDATE SET version = excluded.version"),
                        {QString::fromUtf8(p.part->name), p.part->version});
        }
        transaction.commit();
    } catch (const LedgerError &e) {
        schema.m_reason = e.message();
        return schema;
    }
    // Only after the commit do the states change; a LedgerError above leaves them Missing. A part
    // that another program brought up meanwhile counts as Upgraded too.
    for (Part &p : schema.m_parts)
        if (p.state == State::Missing)
            p.state = State::Upgraded;
    return schema;
}

// A name that was not among the parts passed in is unavailable, like one that is Missing, Newer or
// NotYet.
bool LedgerSchema::available(const QByteArray &name) const
{
    for (const Part &p : m_parts)
        if (p.part->name == name)
            return p.state == State::Current || p.state == State::Upgraded;
    return false;
}

// NotYet parts are left out, since there is nothing to tell the user about them. m_reason appears
// only for a file.
QString LedgerSchema::message() const
{
    QStringList missing, newer;
    for (const Part &p : m_parts) {
        const QString title = QCoreApplication::translate("LedgerSchema", p.part->title);
        if (p.state == State::Missing)
            missing << title;
        else if (p.state == State::Newer)
            newer << title;
    }
    QStringList sentences;
    const QString separator = LedgerMessages::text(MessageId::ListSeparator);
    if (!missing.isEmpty() && m_server)
        sentences << LedgerMessages::text(MessageId::SchemaServerMissing, {missing.join(separator)});
    else if (!missing.isEmpty())
        sentences << LedgerMessages::text(MessageId::SchemaNotUpgraded, {missing.join(separator), m_reason});
    if (!newer.isEmpty())
        sentences << LedgerMessages::text(MessageId::SchemaNewer, {newer.join(separator)});
    if (!m_unknown.isEmpty())
        sentences << LedgerMessages::text(MessageId::SchemaUnknown, {m_unknown.join(separator)});
    if (sentences.isEmpty())
        return {};
    // Unknown parts alone do not add this closing sentence, as no part the program uses is
    // affected by them.
    if (!missing.isEmpty() || !newer.isEmpty())
        sentences << LedgerMessages::text(MessageId::SchemaEntriesUsable);
    return sentences.join(QString());
}
