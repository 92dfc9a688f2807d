#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// The checks every request to the phone page passes before anything is
// read or written. Plain functions of the request's headers, so that each
// refusal can be shown on its own.
namespace RequestGuard {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// The header of that name (case-insensitive), empty when absent.
QByteArray header(const Headers &headers, const QByteArray &name);

// Whether the Host header names the server itself ("192.168.1.5:8765"): a
// page of another site that points a name of its own at this address (DNS
// rebinding) sends its own name and is refused.
bool rightHost(const Headers &headers, const QByteArray &ownHost);

// Why a request that writes is refused, if it is.
enum class Refusal {
    None,
    CrossSite,   // Origin is not the page's own, or Sec-Fetch-Site says another site
    NotJson,     // not application/json: what a form of another site can send without asking
    MissingCsrf, // the page's own token (header X-Ledgora-Csrf) is absent or wrong
};
// Checks a request that writes. `ownOrigin` is "http://192.168.1.5:8765";
// `expectedCsrf` the token the page was given (empty: none is asked for,
// as when pairing, before there is a session). A browser sends Origin with
// every POST of a script; an absent one is taken as a client that is no
// browser, which another site cannot make a phone's browser be.
Refusal checkWrite(const Headers &headers, const QByteArray &ownOrigin, const QByteArray &expectedCsrf);

// The page's token for a phone's session: HMAC-SHA256 of the phone's id
// under a secret drawn when the server starts, so that it is good until the
// server stops and cannot be made without the secret.
QByteArray csrfToken(const QByteArray &secret, const QString &phoneId);

// A cookie's value from the Cookie header, empty when it is not there.
QByteArray cookie(const Headers &headers, const QByteArray &name);

// The Set-Cookie value that gives a phone its token: HttpOnly (no script
// reads it), SameSite=Strict (no other site's request carries it), for a
// year.
QByteArray sessionCookie(const QByteArray &name, const QByteArray &token);

// Compares two texts in a time that does not depend on where they differ.
bool sameBytes(const QByteArray &a, const QByteArray &b);

} // namespace RequestGuard
