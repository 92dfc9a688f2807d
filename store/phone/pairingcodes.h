#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

// The one-time codes that pair a phone: the code shown in the pairing
// window (and in its QR code) is good for one pairing, for Lifetime, and a
// new one replaces it. Guesses are limited twice over: after
// MaxFailuresPerClient wrong codes from one client within FailureWindow,
// that client's attempts are refused until the window has passed, while
// the others' are still looked at (a family member can pair while a
// device next to it keeps guessing); and after MaxFailures wrong codes in
// all within FailureWindow, whoever made them, every attempt is refused,
// so that many addresses together get no more tries. With 8 characters of
// a 31-letter alphabet a code is one of about 8.5 * 10^11; in its Lifetime
// all the guessers together get at most 5 * MaxFailures tries at it (see
// docs/phone.md for the figures).
class PairingCodes {
public:
    static constexpr int Lifetime = 5 * 60;        // seconds a code is good for
    static constexpr int MaxFailuresPerClient = 5; // wrong codes allowed from one client ...
    static constexpr int MaxFailures = 20;         // ... and from all together ...
    static constexpr int FailureWindow = 60;       // ... within this many seconds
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
    // ignored) by `client` (who sent it, as PhoneServer names a client: its
    // address). An accepted code is used up at once.
    Outcome redeem(const QString &code, const QString &client = {});
    // Seconds until attempts of `client` are taken again (0 when they are).
    int secondsBlocked(const QString &client = {}) const;

private:
    QDateTime now() const;

    Clock m_clock;
    QString m_code;
    QDateTime m_expires;
    struct Failure {
        QDateTime at;
        QString client;
    };
    // Those within the last FailureWindow seconds: never more than
    // MaxFailures, since a refused attempt is not counted.
    QList<Failure> m_failures;
};
