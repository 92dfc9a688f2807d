#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// The arithmetic of the drop-down calculator, as on a pocket calculator:
// operations are carried out from left to right as they are entered
// (12.5 + 7.25 × 2 = 39.5). Numbers are amounts of at most four decimals,
// held exactly in units of 1/10000: adding and subtracting are exact,
// multiplying and dividing round the exact result to four decimals (halves
// away from zero). A division by zero shows an error until the next digit
// or C.
//
// No number goes past the largest amount (922337203685477.5807): a digit
// that would take the number being typed past it is refused, and an
// operation whose result would be past it is not carried out; either way
// the last good number stays shown, with a notice saying why, until the
// next key.
class Calculator {
public:
    enum class Operation { None, Add, Subtract, Multiply, Divide };

    // Starts over with 0 shown.
    void clear();
    // Starts over with this amount shown (units of 1/10000).
    void start(std::int64_t units);

    // Keys. Digits beyond four after the point are ignored.
    void digit(int d);
    void point();
    void backspace();
    void operation(Operation op);
    void equals();

    // What the display shows: the number being typed, a result, or an error.
    QString display() const;
    // The operation waiting for its second number, as "8500 +"; empty when none.
    QString pending() const;
    bool hasError() const { return !m_error.isEmpty(); }
    // Why the last key did nothing (the amount limit); empty otherwise.
    QString notice() const { return m_notice; }
    // The amount shown, in units; nothing while an error is shown.
    std::optional<std::int64_t> value() const;

private:
    std::optional<std::int64_t> entryUnits() const;
    bool apply(std::int64_t operand);
    void fail(const QString &message);

    QString m_entry = QStringLiteral("0"); // the number shown, as typed or computed
    bool m_fresh = true;                   // the next digit starts a new number
    std::int64_t m_accumulator = 0;
    Operation m_pending = Operation::None;
    QString m_error;
    QString m_notice;
};
