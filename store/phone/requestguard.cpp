/*
 * Judges requests by their headers alone and makes and reads the values that tie a phone to its
 * session. Lookups go through header(), which turns an absent header into an empty text, so the
 * checks built on it treat absent and empty alike. Nothing is kept between calls: the secret, the
 * own address and the expected token all come in as arguments.
 */
#include "requestguard.h"

#include <QMessageAuthenticationCode>

namespace RequestGuard {

QByteArray header(const Headers &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value.trimmed();
    return {};
}

bool rightHost(const Headers &headers, const QByteArray &ownHost)
{
    // A request without Host compares as an empty text, so it fails for any non-empty ownHost.
    return header(headers, "host").compare(ownHost, Qt::CaseInsensitive) == 0;
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    // Gathers the differing bits of all bytes instead of returning at the first mismatch; only
    // unequal lengths end the comparison early.
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

Refusal checkWrite(const Headers &headers, const QByteArray &ownOrigin, const QByteArray &expectedCsrf)
{
    const QByteArray origin = header(headers, "origin");
    if (!origin.isEmpty() && origin.compare(ownOrigin, Qt::CaseInsensitive) != 0)
        return Refusal::CrossSite;
    const QByteArray site = header(headers, "sec-fetch-site").toLower();
    if (!site.isEmpty() && site != "same-origin" && site != "none")
        return Refusal::CrossSite;
    const QByteArray type = header(headers, "content-type").toLower();
    // Parameters are cut off first, so "application/json; charset=utf-8" passes.
    if (type.split(';').value(0).trimmed() != "application/json")
        return Refusal::NotJson;
    if (!expectedCsrf.isEmpty() && !sameBytes(header(headers, "x-ledgora-csrf"), expectedCsrf))
        return Refusal::MissingCsrf;
    return Refusal::None;
}

QByteArray csrfToken(const QByteArray &secret, const QString &phoneId)
{
    return QMessageAuthenticationCode::hash(phoneId.toUtf8(), secret, QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray cookie(const Headers &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare("cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &part : value.split(';')) {
            const QByteArray pair = part.trimmed();
            const qsizetype eq = pair.indexOf('=');
            // Only the first '=' splits name from value, so a value may itself contain '='.
            if (eq > 0 && pair.left(eq) == name)
                return pair.mid(eq + 1);
        }
    }
    return {};
}

QByteArray sessionCookie(const QByteArray &name, const QByteArray &token)
{
    return name + '=' + token + "; Path=/; HttpOnly; SameSite=Strict; Max-Age=31536000";
}

} // namespace RequestGuard
