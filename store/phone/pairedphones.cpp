/*
 * Holds the paired phones in one list, recognises a phone by the hash of the token it presents,
 * and moves the list to and from QSettings. add() hands the token to its caller and keeps only the
 * hash, so the token cannot be had again later. find() and byId() return pointers into the list,
 * which are good only until a phone is added or removed or the list is read again. Changes live in
 * memory until writeTo() is called.
 */
#include "pairedphones.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSettings>

#include <array>

namespace {

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    // bounded(256) gives 0 to 255, so each byte value is equally likely.
    for (char &b : bytes)
        b = char(QRandomGenerator::system()->bounded(256));
    return bytes;
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Differing bits are gathered with OR and looked at once after the loop; returning at the
    // first difference would tell by the time taken how many leading bytes were right.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

QByteArray PairedPhones::hashOf(const QByteArray &token)
{
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex();
}

QString PairedPhones::cleanName(const QString &name)
{
    QString kept;
    // Tabs and line breaks are control characters and go here, before simplified() could turn them
    // into blanks: a tab between "a" and "b" leaves "ab", while two blanks between them leave one.
    for (const QChar c : name)
        if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format && c != u'\u2028'
            && c != u'\u2029')
            kept += c;
    kept = kept.simplified().left(MaxNameLength);
    return kept.isEmpty() ? QStringLiteral("手机") : kept;
}

QByteArray PairedPhones::add(const QString &name, const QDateTime &now)
{
    // 32 bytes make 44 base64 characters, the last of them a "=" of padding; without it 43 remain,
    // none of which needs escaping in a URL.
    const QByteArray token = randomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    PairedPhone phone;
    // The id is drawn again while another phone has it, because byId() stops at the first match
    // and remove() takes out every match.
    do
        phone.id = QString::fromLatin1(randomBytes(8).toHex());
    while (byId(phone.id));
    phone.name = cleanName(name);
    phone.tokenHash = hashOf(token);
    phone.created = now;
    phone.lastSeen = now;
    m_phones << phone;
    return token;
}

PairedPhone *PairedPhones::find(const QByteArray &token)
{
    if (token.isEmpty())
        return nullptr;
    const QByteArray hash = hashOf(token);
    PairedPhone *found = nullptr;
    // The loop goes on after a match, so the time taken does not tell the phone's place in the
    // list.
    for (PairedPhone &p : m_phones)
        if (sameBytes(p.tokenHash, hash))
            found = &p;
    return found;
}

PairedPhone *PairedPhones::byId(const QString &id)
{
    for (PairedPhone &p : m_phones)
        if (p.id == id)
            return &p;
    return nullptr;
}

bool PairedPhones::remove(const QString &id)
{
    return m_phones.removeIf([&](const PairedPhone &p) { return p.id == id; }) > 0;
}

void PairedPhones::addEntry(const QString &id, const PhoneEntryRef &entry)
{
    if (PairedPhone *p = byId(id)) {
        p->entries << entry;
        // The oldest entries stand first, so dropping from the front keeps the latest 200.
        while (p->entries.size() > MaxEntries)
            p->entries.removeFirst();
    }
}

void PairedPhones::dropEntry(const QString &id, const PhoneEntryRef &entry)
{
    if (PairedPhone *p = byId(id))
        p->entries.removeAll(entry);
}

void PairedPhones::readFrom(QSettings &settings)
{
    m_phones.clear();
    const int count = settings.beginReadArray(QStringLiteral("phones"));
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        PairedPhone p;
        p.id = settings.value(QStringLiteral("id")).toString();
        p.name = cleanName(settings.value(QStringLiteral("name")).toString());
        p.tokenHash = settings.value(QStringLiteral("tokenHash")).toByteArray();
        p.created = settings.value(QStringLiteral("created")).toDateTime().toUTC();
        p.lastSeen = settings.value(QStringLiteral("lastSeen")).toDateTime().toUTC();
        // The entries in one value: "ledger table key" triples, the ledger
        // by its place in "ledgers", so that writing the settings after
        // each save stays cheap however many entries the phones keep.
        const QStringList ledgers = settings.value(QStringLiteral("ledgers")).toStringList();
        const QStringList parts = settings.value(QStringLiteral("entries")).toString().split(u' ', Qt::SkipEmptyParts);
        // Only whole triples are read: with 7 parts, e takes the values 0 and 3, and the seventh
        // part is ignored.
        for (qsizetype e = 0; e + 2 < parts.size(); e += 3) {
            const qsizetype ledger = parts[e].toLongLong();
            const QString table = parts[e + 1] == QLatin1String("g") ? QStringLiteral("gain") : QStringLiteral("expen");
            bool ok = false;
            const qint64 key = parts[e + 2].toLongLong(&ok);
            // An entry whose key is no number or whose ledger has no place in the list is skipped;
            // the phone's other entries are still read.
            if (ok && ledger >= 0 && ledger < ledgers.size())
                p.entries << PhoneEntryRef{ledgers[ledger], table, key};
        }
        p.accountLedger = settings.value(QStringLiteral("accountLedger")).toString();
        p.account = settings.value(QStringLiteral("account")).toLongLong();
        // A phone without an id or a well-formed hash could never be told
        // apart or let in: it is left out.
        if (!p.id.isEmpty() && p.tokenHash.size() == 64 && !byId(p.id))
            m_phones << p;
    }
    settings.endArray();
}

void PairedPhones::writeTo(QSettings &settings) const
{
    // Old keys go first: a list that became shorter, or a phone that no longer has an account,
    // would otherwise leave its former values behind.
    settings.remove(QStringLiteral("phones"));
    settings.beginWriteArray(QStringLiteral("phones"), int(m_phones.size()));
    for (int i = 0; i < m_phones.size(); ++i) {
        const PairedPhone &p = m_phones[i];
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("id"), p.id);
        settings.setValue(QStringLiteral("name"), p.name);
        settings.setValue(QStringLiteral("tokenHash"), p.tokenHash);
        settings.setValue(QStringLiteral("created"), p.created);
        settings.setValue(QStringLiteral("lastSeen"), p.lastSeen);
        QStringList ledgers;
        QStringList parts;
        for (const PhoneEntryRef &e : p.entries) {
            // Each ledger is written once and named by its place: entries from ledgers A, B, A
            // with keys 12, 5, 13 give the ledgers A, B and a text such as "0 g 12 1 e 5 0 e 13".
            qsizetype ledger = ledgers.indexOf(e.ledger);
            if (ledger < 0) {
                ledger = ledgers.size();
                ledgers << e.ledger;
            }
            parts << QString::number(ledger)
                  << (e.table == QLatin1String("gain") ? QStringLiteral("g") : QStringLiteral("e"))
                  << QString::number(e.key);
        }
        settings.setValue(QStringLiteral("ledgers"), ledgers);
        settings.setValue(QStringLiteral("entries"), parts.join(u' '));
        // 0 stands for no account; readFrom() gets 0 again from the absent value.
        if (p.account != 0) {
            settings.setValue(QStringLiteral("accountLedger"), p.accountLedger);
            settings.setValue(QStringLiteral("account"), p.account);
        }
    }
    settings.endArray();
    settings.sync();
}
