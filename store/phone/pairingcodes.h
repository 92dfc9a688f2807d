#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

// The one-time codes that pair a phone: the code shown in the pairing
// window (and in its QR code) is good for one pairing, for Lifetime, and a
// new one replaces it. Guesses are limited: after MaxFailures wrong codes
// within FailureWindow every attempt is refused until the window has passed,
// whoever makes it (on a home network an address says little about who is
// guessing). With 8 characters of a 31-letter alphabet a code is one of
// about 8.5 * 10^11; a guesser gets MaxFailures tries a minute.
class PairingCodes {
public:
    static constexpr int Lifetime = 5 * 60;  // seconds a code is good for
    static constexpr int MaxFailures = 5;    // wrong codes allowed ...
    static constexpr int FailureWindow = 60; // ... within this many seconds
    static constexpr int Length = 8;

    // The clock, in UTC; tests give their own.
    using Clock = std::function<QDateTime()>;
    explicit PairingCodes(Clock clock = {});

    // A new code (from the system's random source), replacing the one
    // before: digits and capital letters without 0, O, 1, I, L, so that it
    // can also be typed from the screen.
    QString issue();
    // The code in force, empty when none or expired.
    QString current() const;
    // When the code in force expires (invalid when none).
    QDateTime expires() const { return m_code.isEmpty() ? QDateTime() : m_expires; }

    enum class Outcome {
        Accepted,    // the code was right: it is used up now
        Wrong,       // not the code in force (or none in force)
        Expired,     // the code, but too late
        RateLimited, // too many wrong codes lately: not even looked at
    };
    // Checks a code typed or scanned on a phone (case and blanks around it
    // ignored). An accepted code is used up at once.
    Outcome redeem(const QString &code);
    // Seconds until attempts are taken again (0 when they are).
    int secondsBlocked() const;

private:
    QDateTime now() const;

    Clock m_clock;
    QString m_code;
    QDateTime m_expires;
    QList<QDateTime> m_failures; // within the last FailureWindow seconds
};
