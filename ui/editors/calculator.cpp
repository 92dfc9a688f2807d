/*
 * Calculates in fixed-point integer units, while the number being typed is kept as text and parsed
 * when needed. An operation key stores the operand in the accumulator and stays pending until the
 * next operation or equals applies it, so evaluation runs left to right without precedence: 2 + 3
 * × 4 = gives 20. The fresh flag marks an entry that the next digit replaces instead of extending.
 * Division by zero sets an error that blocks operations until a new entry starts.
 */
#include "calculator.h"

#include "store/values/money.h"

namespace {

// Divides, rounding halves away from zero.
__int128 roundedDivide(__int128 numerator, __int128 denominator)
{
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    // The denominator is positive by now. Adding half before the truncating division turns 5 / 2
    // into (5 + 1) / 2 = 3, and the mirrored branch turns -5 / 2 into -3.
    const __int128 half = denominator / 2;
    if (numerator >= 0)
        return (numerator + half) / denominator;
    return -((-numerator + half) / denominator);
}

const QString &limitNotice()
{
    static const QString notice = QStringLiteral("已达到金额上限（922337203685477.5807）");
    return notice;
}

const QString &resultNotice()
{
    static const QString notice = QStringLiteral("结果超出金额上限（922337203685477.5807），没有计算");
    return notice;
}

} // namespace

void Calculator::clear() { start(0); }

void Calculator::start(std::int64_t units)
{
    m_entry = Money::toText(units);
    m_fresh = true;
    m_accumulator = 0;
    m_pending = Operation::None;
    m_error.clear();
    m_notice.clear();
}

std::optional<std::int64_t> Calculator::entryUnits() const { return Money::parse(m_entry); }

std::optional<std::int64_t> Calculator::value() const
{
    // fail() leaves "0" in the entry, which must not be taken for a result.
    if (hasError())
        return std::nullopt;
    return entryUnits();
}

QString Calculator::display() const { return hasError() ? m_error : m_entry; }

QString Calculator::pending() const
{
    // Indexed by the numeric value of Operation, so the order must match the enum.
    static const QString signs[] = {QString(), QStringLiteral("+"), QStringLiteral("−"), QStringLiteral("×"),
                                    QStringLiteral("÷")};
    if (hasError() || m_pending == Operation::None)
        return QString();
    return Money::toText(m_accumulator) + QLatin1Char(' ') + signs[int(m_pending)];
}

void Calculator::digit(int d)
{
    if (d < 0 || d > 9)
        return;
    // clear() also sets m_fresh, so this digit opens a new entry.
    if (hasError())
        clear();
    m_notice.clear();
    if (m_fresh) {
        m_entry = QString::number(d);
        m_fresh = false;
        return;
    }
    const qsizetype dot = m_entry.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        // A fifth decimal is dropped without a notice: for "1.2345" this is 6 - 1 - 1 = 4.
        if (m_entry.size() - dot - 1 >= 4)
            return;
    } else {
        if (m_entry == QLatin1String("0")) {
            m_entry = QString::number(d);
            return;
        }
    }
    // The longer text is tried before it is kept, so a digit past the limit leaves the entry
    // unchanged.
    const QString longer = m_entry + QChar(u'0' + d);
    if (!Money::parse(longer)) {
        m_notice = limitNotice();
        return;
    }
    m_entry = longer;
}

void Calculator::point()
{
    if (hasError())
        clear();
    m_notice.clear();
    if (m_fresh) {
        m_entry = QStringLiteral("0.");
        m_fresh = false;
        return;
    }
    if (!m_entry.contains(QLatin1Char('.')))
        m_entry += QLatin1Char('.');
}

void Calculator::backspace()
{
    m_notice.clear();
    if (hasError() || m_fresh)
        return;
    m_entry.chop(1);
    if (m_entry.isEmpty() || m_entry == QLatin1String("-"))
        m_entry = QStringLiteral("0");
}

void Calculator::operation(Operation op)
{
    m_notice.clear();
    if (hasError())
        return;
    const std::optional<std::int64_t> operand = entryUnits();
    if (!operand)
        return;
    // While m_fresh is set no second operand has been typed, so 5 + × keeps 5 in the accumulator
    // and waits with ×.
    if (m_pending == Operation::None || m_fresh) {
        // A second operation key in a row only replaces the first.
        if (m_pending == Operation::None)
            m_accumulator = *operand;
    } else if (!apply(*operand)) {
        return;
    }
    m_pending = op;
    m_fresh = true;
}

void Calculator::equals()
{
    m_notice.clear();
    if (hasError())
        return;
    const std::optional<std::int64_t> operand = entryUnits();
    if (!operand)
        return;
    // Unlike operation(), this accepts a fresh entry as the operand, so 5 + = gives 10.
    if (m_pending != Operation::None && !apply(*operand))
        return;
    m_pending = Operation::None;
    m_fresh = true;
}

// Applies the pending operation to the accumulator and the operand, and
// shows the result. A result past the amount limit changes nothing but the
// notice: the operand stays shown and the operation stays pending.
bool Calculator::apply(std::int64_t operand)
{
    // The product of two 64-bit amounts needs 128 bits until it is scaled back.
    const __int128 a = m_accumulator;
    const __int128 b = operand;
    __int128 result = 0;
    switch (m_pending) {
    case Operation::None: result = b; break;
    case Operation::Add: result = a + b; break;
    case Operation::Subtract: result = a - b; break;
    // Both factors carry the scale, so one is divided out: 1.5 × 2 is 15000 × 20000 / 10000 =
    // 30000, shown as 3.
    case Operation::Multiply: result = roundedDivide(a * b, Money::Scale); break;
    case Operation::Divide:
        if (b == 0) {
            fail(QStringLiteral("不能除以零"));
            return false;
        }
        // Scaling the dividend first keeps the decimals: 1 ÷ 3 is 10000 × 10000 / 30000 = 3333,
        // shown as 0.3333.
        result = roundedDivide(a * Money::Scale, b);
        break;
    }
    // Must come before the narrowing cast below, which could not hold a larger result.
    if (result > Money::MaxUnits || result < -Money::MaxUnits) {
        m_notice = resultNotice();
        return false;
    }
    m_accumulator = std::int64_t(result);
    m_entry = Money::toText(result);
    return true;
}

// Drops the whole calculation, so nothing of it carries over once the error is cleared.
void Calculator::fail(const QString &message)
{
    m_error = message;
    m_pending = Operation::None;
    m_accumulator = 0;
    m_entry = QStringLiteral("0");
    m_fresh = true;
}
