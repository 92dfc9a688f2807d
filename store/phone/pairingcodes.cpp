#include "pairingcodes.h"

#include <QRandomGenerator>

namespace {

constexpr char Alphabet[] = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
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

int PairingCodes::secondsBlocked() const
{
    const QDateTime at = now();
    QList<QDateTime> recent;
    for (const QDateTime &f : m_failures)
        if (f.secsTo(at) < FailureWindow)
            recent << f;
    if (recent.size() < MaxFailures)
        return 0;
    return int(qMax<qint64>(1, FailureWindow - recent.first().secsTo(at)));
}

PairingCodes::Outcome PairingCodes::redeem(const QString &code)
{
    const QDateTime at = now();
    m_failures.removeIf([&](const QDateTime &f) { return f.secsTo(at) >= FailureWindow; });
    if (m_failures.size() >= MaxFailures)
        return Outcome::RateLimited;
    const QString typed = code.trimmed().toUpper();
    if (m_code.isEmpty() || !sameText(typed, m_code)) {
        m_failures << at;
        return Outcome::Wrong;
    }
    if (at >= m_expires) {
        m_failures << at;
        return Outcome::Expired;
    }
    m_code.clear();
    return Outcome::Accepted;
}
