/*
 * Keeps one code in force and a list of recent failures, from which the waiting time is worked
 * out. redeem() first drops failures that have aged out, then checks the limits, and only then
 * looks at the code.
 */
#include "pairingcodes.h"

#include <QRandomGenerator>

namespace {

constexpr char Alphabet[] = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
// The terminating null is not counted, so an index drawn below this stays on a letter or digit.
constexpr int AlphabetSize = sizeof(Alphabet) - 1;

// Compares in a time that does not depend on where the texts differ.
bool sameText(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    char16_t difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= a[i].unicode() ^ b[i].unicode();
    return difference == 0;
}

} // namespace

PairingCodes::PairingCodes(Clock clock) : m_clock(std::move(clock)) {}

QDateTime PairingCodes::now() const { return m_clock ? m_clock() : QDateTime::currentDateTimeUtc(); }

QString PairingCodes::issue()
{
    QString code;
    for (int i = 0; i < Length; ++i)
        code += QChar(Alphabet[QRandomGenerator::system()->bounded(AlphabetSize)]);
    m_code = code;
    m_expires = now().addSecs(Lifetime);
    return m_code;
}

QString PairingCodes::current() const { return m_code.isEmpty() || now() >= m_expires ? QString() : m_code; }

int PairingCodes::secondsBlocked(const QString &client) const
{
    const QDateTime at = now();
    QList<QDateTime> all, mine; // the recent failures, the oldest first
    for (const Failure &f : m_failures) {
        if (f.at.secsTo(at) >= FailureWindow)
            continue;
        all << f.at;
        if (f.client == client)
            mine << f.at;
    }
    // A window passes when enough of its failures have aged out of it.
    qint64 wait = 0;
    if (all.size() >= MaxFailures)
        wait = FailureWindow - all[all.size() - MaxFailures].secsTo(at);
    // The fifth newest failure decides: with failures at seconds 0, 10, 20, 30 and 40, the wait at
    // second 45 is 60 - 45 = 15, after which only four still count.
    if (mine.size() >= MaxFailuresPerClient)
        wait = qMax(wait, FailureWindow - mine[mine.size() - MaxFailuresPerClient].secsTo(at));
    return wait > 0 ? int(wait) : 0;
}

PairingCodes::Outcome PairingCodes::redeem(const QString &code, const QString &client)
{
    const QDateTime at = now();
    m_failures.removeIf([&](const Failure &f) { return f.at.secsTo(at) >= FailureWindow; });
    if (secondsBlocked(client) > 0)
        return Outcome::RateLimited;
    const QString typed = code.trimmed().toUpper();
    if (m_code.isEmpty() || !sameText(typed, m_code)) {
        m_failures << Failure{at, client};
        return Outcome::Wrong;
    }
    // Checked after the text, so only someone who sent the right code learns that it has expired;
    // it still counts as a failure.
    if (at >= m_expires) {
        m_failures << Failure{at, client};
        return Outcome::Expired;
    }
    m_code.clear();
    return Outcome::Accepted;
}
