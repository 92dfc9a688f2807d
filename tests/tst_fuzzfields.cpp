// Random texts in every field of the main window that a user types into,
// typed and pasted as a user does, on the real window:
//
// - the year and month fields of both month filters and of the statistics
//   boxes, then the box's button: an accepted text shows exactly the rows or
//   sums of that year and month as the file holds them; a refused one gives
//   one clear report and leaves the list or statisticsList closed; no text ever
//   changes a statement (the tables keep their rows);
// - the amount, date, item and remark editors of both ledger pages with
//   Insert and Post: a refused text gives one clear report each time it is
//   to be written, and the entry stays with what was typed; an accepted post
//   reads back from the file exactly as the editors showed it.
//
// Half of a surrogate pair cannot be stored: an item or remark holding one
// is refused at Post with a message, the typing kept. A remark keeps lines,
// not line-ending bytes: the memo turns "\r\n", "\r" and the Unicode line
// and paragraph separators into "\n", and a no-break space into a space.
//
// The seed is fixed and printed; LEDGORA_FUZZ_SEED chooses another and
// LEDGORA_FUZZ_COUNT the number of texts (100,000 by default).
#include "store/dataset/dataset.h"
#include "store/values/numbertext.h"
#include "tests/support/dialoganswers.h"
#include "tests/support/errorcatcher.h"
#include "tests/support/ledgerfixture.h"
#include "tests/support/ledgertables.h"
#include "tests/support/textmaker.h"
#include "ui/common/confirmation.h"
#include "ui/grid/dbgrid.h"
#include "ui/window/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <random>

namespace {
// The answers a person gives to the boxes that open (see DialogAnswers).
std::optional<BoxAnswers> saveAnswers;

// ---- what a failed check says ------------------------------------------------

struct Failure {
    QString what;
};

#define EXPECT(condition, message)                                                                                     \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            throw Failure{QStringLiteral("%1 (line %2): ").arg(QLatin1String(#condition)).arg(__LINE__) + (message)};  \
    } while (0)

// A text as a message can show it: controls and surrogates as \uXXXX, cut.
QString shown(const QString &text)
{
    QString out = QStringLiteral("“");
    for (qsizetype i = 0; i < text.size() && i < 60; ++i) {
        const QChar c = text[i];
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.isSurrogate() || !c.isPrint())
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    out += QStringLiteral("”");
    if (text.size() > 60)
        out += QStringLiteral("… (%1 characters)").arg(text.size());
    return out;
}

bool hasLoneSurrogate(const QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        else if (s[i].isSurrogate())
            return true;
    }
    return false;
}

bool hasChinese(const QString &s)
{
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff; });
}

// The text between blanks at either end (QChar::isSpace, as trimmed()).
QStringView inner(const QString &text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && text[b].isSpace())
        ++b;
    while (e > b && text[e - 1].isSpace())
        --e;
    return QStringView(text).mid(b, e - b);
}

// Decimal digits as a number; nothing past `limit`.
std::optional<unsigned __int128> digitsValue(QStringView digits, unsigned __int128 limit)
{
    unsigned __int128 v = 0;
    for (QChar c : digits) {
        v = v * 10 + unsigned(c.unicode() - u'0');
        if (v > limit)
            return std::nullopt;
    }
    return v;
}

bool allDigits(QStringView s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// ---- what the program must make of a text ------------------------------------

// A year or month text: a whole number of the int64 range, blanks around it
// allowed, an optional sign, ASCII digits only. Nothing for any other text.
std::optional<qint64> wholeNumber(const QString &text)
{
    QStringView t = inner(text);
    bool negative = false;
    if (!t.isEmpty() && (t[0] == u'+' || t[0] == u'-')) {
        negative = t[0] == u'-';
        t = t.mid(1);
    }
    if (t.isEmpty() || !allDigits(t))
        return std::nullopt;
    const auto v = digitsValue(t, (unsigned __int128)(INT64_MAX) + (negative ? 1 : 0));
    if (!v)
        return std::nullopt;
    return negative ? qint64(-(__int128)*v) : qint64(*v);
}

constexpr std::int64_t Scale = 10000;

// The canonical text of an amount in units of 1/10000: "-12.34", "8500", "0".
QString amountText(__int128 units)
{
    const bool negative = units < 0;
    unsigned __int128 u = negative ? (unsigned __int128)(-(units + 1)) + 1 : (unsigned __int128)units;
    QString frac = QString::number(int(u % Scale)).rightJustified(4, u'0');
    u /= Scale;
    QString whole;
    do {
        whole.prepend(QChar(u'0' + int(u % 10)));
        u /= 10;
    } while (u);
    while (frac.endsWith(u'0'))
        frac.chop(1);
    return (negative ? QStringLiteral("-") : QString()) + whole + (frac.isEmpty() ? QString() : u'.' + frac);
}

// What the amount editor makes of a text.
struct AmountReading {
    enum { Empty, Amount, Refused } kind;
    std::int64_t units = 0;
};

AmountReading readAmount(const QString &text)
{
    const QStringView t = inner(text);
    if (t.isEmpty())
        return {AmountReading::Empty};
    static const QRegularExpression window(QStringLiteral("^([+-]?)([0-9]*)(?:\\.([0-9]*))?$"));
    const auto m = window.match(t.toString());
    if (!m.hasMatch() || m.capturedLength(2) + m.capturedLength(3) == 0 || m.capturedLength(3) > 4)
        return {AmountReading::Refused};
    const bool negative = m.captured(1) == u'-';
    const QString digits = m.captured(2) + m.captured(3).leftJustified(4, u'0');
    const auto v = digitsValue(digits, (unsigned __int128)(INT64_MAX) + (negative ? 1 : 0));
    if (!v)
        return {AmountReading::Refused};
    return {AmountReading::Amount, negative ? std::int64_t(-(__int128)*v) : std::int64_t(*v)};
}

// Units of a stored amount, which the program always writes in canonical
// form: an optional minus, digits without leading zeros, and up to four
// decimals without trailing zeros. Nothing for any other text.
std::optional<__int128> storedUnits(const QByteArray &text)
{
    qsizetype i = text.startsWith('-') ? 1 : 0;
    const qsizetype first = i;
    __int128 v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        v = v * 10 + (text[i] - '0');
    const qsizetype whole = i - first;
    if (whole == 0 || whole > 15 || (whole > 1 && text[first] == '0'))
        return std::nullopt;
    int decimals = 0;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++decimals)
            v = v * 10 + (text[i] - '0');
        if (decimals == 0 || decimals > 4 || text[i - 1] == '0')
            return std::nullopt;
    }
    if (i != text.size() || (v == 0 && first == 1))
        return std::nullopt;
    for (int d = decimals; d < 4; ++d)
        v *= 10;
    if (v > INT64_MAX + __int128(first))
        return std::nullopt;
    return first ? -v : v;
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// What the date editor makes of a text: empty, "YYYY-MM-DD", or refused.
struct DateReading {
    enum { Empty, Date, Refused } kind;
    QString iso;
};

DateReading readDate(const QString &text)
{
    const QStringView t = inner(text);
    if (t.isEmpty())
        return {DateReading::Empty, {}};
    static const QRegularExpression parted(QStringLiteral("^([0-9]{4})([-/.])([0-9]{1,2})\\2([0-9]{1,2})$"));
    static const QRegularExpression joined(QStringLiteral("^([0-9]{4})()([0-9]{2})([0-9]{2})$"));
    auto m = parted.match(t.toString());
    if (!m.hasMatch())
        m = joined.match(t.toString());
    if (!m.hasMatch())
        return {DateReading::Refused, {}};
    const int y = m.captured(1).toInt(), mo = m.captured(3).toInt(), d = m.captured(4).toInt();
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > days[mo - 1] + (mo == 2 && isLeap(y) ? 1 : 0))
        return {DateReading::Refused, {}};
    return {DateReading::Date, QStringLiteral("%1-%2-%3")
                                   .arg(y, 4, 10, QLatin1Char('0'))
                                   .arg(mo, 2, 10, QLatin1Char('0'))
                                   .arg(d, 2, 10, QLatin1Char('0'))};
}

// What a memo holds once a text is typed or pasted into it: its lines, each
// line break as "\n"; a no-break space reads back as a space.
QString memoText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue;
        switch (c) {
        case u'\r':
        case u'\n':
        case 0x2028:
        case 0x2029:
        case 0xfdd0: // the document's frame marks break the line too
        case 0xfdd1: out += u'\n'; break;
        case 0x00a0: out += u' '; break;
        default: out += QChar(c);
        }
    }
    return out;
}

// ---- texts of every kind -----------------------------------------------------

const QStringList FixedTexts = {
    // asked for by name
    "'; drop table gain; --",
    "7 or 1=1",
    "1e5",
    "0x10",
    "１２",
    "+7",
    " 7 ",
    "-0",
    "007",
    "99999999999999999999",
    "1,5",
    "1.2.3",
    ".5",
    "5.",
    "2024-02-30",
    "2024/3/1",
    "20240301",
    "",
    // statements and their pieces
    "'); delete from expen; --",
    "2024; drop table expen",
    "3 union select * from gain",
    "1) or (1=1",
    "null",
    "NULL",
    ":b",
    ":a",
    "?",
    "?1",
    "%",
    "_",
    "\"",
    "`",
    "\\",
    "/*",
    "*/",
    "--",
    ";",
    "year(进帐时间)",
    "2024' --",
    "1; PRAGMA writable_schema=1",
    "x'37'",
    "CAST(7 AS TEXT)",
    "7 -- comment",
    "0x7e8",
    // numbers in other spellings
    "２０２４",
    "٣",
    "٢٠٢٤",
    "𝟕",
    "Ⅻ",
    "²",
    "三",
    "十二",
    "7\u3000",
    "\u00a07",
    "\u30002024\u3000",
    "\ufeff7",
    "7\u200b",
    "1e-5",
    "1E15",
    "inf",
    "-inf",
    "nan",
    "infinity",
    "0b101",
    "1_000",
    "1'000",
    "1 000",
    "12,5",
    "1.000,50",
    "--7",
    "+-7",
    "7-",
    "7 7",
    "+",
    "-",
    ".",
    "+.",
    "-.",
    "+.5",
    "-.5",
    "0.",
    "-0.0000",
    "00000000000000000000000000000007",
    "9223372036854775807",
    "-9223372036854775808",
    "9223372036854775808",
    "-9223372036854775809",
    "922337203685477.5807",
    "-922337203685477.5808",
    "922337203685477.5808",
    "0.00005",
    "12.34567",
    "1.0000",
    "1.00000",
    "0.0001",
    "-0.0001",
    "2024年",
    "3月",
    "2024-03",
    "13",
    "0",
    "00",
    "12",
    "1",
    "２",
    "¥100",
    "$5",
    "100元",
    "5%",
    // dates in other spellings
    "2024-3-5",
    "2024.3.5",
    "2024/03/05",
    "2024-02-29",
    "2023-02-29",
    "2000-02-29",
    "1900-02-29",
    "0000-01-01",
    "0001-01-01",
    "9999-12-31",
    "10000-01-01",
    "2024-13-01",
    "2024-00-10",
    "2024-01-32",
    "2024-3/5",
    "24-3-5",
    "2024-03-05T00:00",
    " 2024-03-05 ",
    "2024－03－05",
    "二〇二四年三月五日",
    "2024年3月5日",
    "3/5/2024",
    "05.03.2024",
    "202403051",
    "2024035",
    "20240230",
    "2024--03-05",
    "2024-03-05-",
    "2024 03 05",
};

// The texts the fields meet: the shared pieces (TextMaker) mixed for each
// kind of field.
class FieldTexts : public TextMaker {
public:
    using TextMaker::TextMaker;

    // Any text at all.
    QString any();
    // Texts that mostly mean something in one kind of field.
    QString year();
    QString month();
    QString amount();
    QString date();
    QString item();
    QString remark();
    // One of the texts of 100,000 characters.
    QString veryLong();

    // The years of the ledger's entries, which short texts spell too.
    static inline const QList<int> Years = {0, 1, 7, 12, 999, 2023, 2024, 2025, 9999};

private:
    QString spell(qint64 v);
};

// A whole number in one of the spellings a user may type.
QString FieldTexts::spell(qint64 v)
{
    QString digits = v < 0 ? QString::number(v).mid(1) : QString::number(v);
    QString sign = v < 0 ? QStringLiteral("-") : chance(10) ? QStringLiteral("+") : QString();
    if (v == 0 && chance(20))
        sign = QStringLiteral("-");
    if (chance(15))
        digits.prepend(QString(1 + below(4), u'0'));
    return blanks() + sign + digits + blanks();
}

QString FieldTexts::veryLong()
{
    constexpr int N = 100000;
    switch (below(7)) {
    case 0: return QString(N - 1, u'0') + u'7';
    case 1: return QString(N / 2 - 2, u' ') + QStringLiteral("2024") + QString(N / 2 - 2, u' ');
    case 2: return QString(N, u'9');
    case 3: return codeUnits(N);
    case 4: return chinese(N);
    case 5: { // pairs only: 50,000 characters beyond the BMP
        QString s;
        for (int i = 0; i < N / 2; ++i) {
            const char32_t c = 0x10000 + char32_t(below(0x100000));
            s += QString::fromUcs4(&c, 1);
        }
        return s;
    }
    default: return QString(N / 2 - 1, u'1') + u'.' + QString(N / 2, u'5');
    }
}

QString FieldTexts::any()
{
    switch (below(12)) {
    case 0: return codeUnits(below(24));
    case 1: return codePoints(below(24));
    case 2: return controlsAndDigits(12);
    case 3:
    case 4: return pick(FixedTexts);
    case 5: return mutate(pick(FixedTexts));
    case 6: return spell(qint64(any64()) >> below(64));
    case 7: return mutate(spell(below(3000)));
    case 8: return chinese(below(10));
    case 9: return codeUnits(1 + below(60));
    case 10: return chance(50) ? pick(FixedTexts) + pick(FixedTexts) : codePoints(20 + below(60));
    default: return blanks() + (chance(50) ? QString() : blanks());
    }
}

QString FieldTexts::year()
{
    if (chance(40))
        return any();
    switch (below(6)) {
    case 0: return spell(below(10000));
    case 1: return spell(qint64(any64()));
    default: return spell(pick(Years));
    }
}

QString FieldTexts::month()
{
    if (chance(40))
        return any();
    return spell(chance(90) ? 1 + below(12) : below(3) == 0 ? 0 : 13 + below(100));
}

QString FieldTexts::amount()
{
    if (chance(35))
        return any();
    if (chance(3))
        return blanks();
    std::int64_t units;
    switch (below(4)) {
    case 0: units = std::int64_t(any64()) >> below(64); break;
    case 1: units = std::int64_t(below(100000000)) * (chance(20) ? -1 : 1); break;
    case 2: units = std::int64_t(below(100000)) * Scale; break;
    default: units = chance(50) ? INT64_MAX - below(3) : INT64_MIN + below(3); break;
    }
    QString text = amountText(units);
    // Other spellings of the same amount.
    if (chance(15) && !text.startsWith(u'-'))
        text.prepend(u'+');
    if (chance(10)) {
        const qsizetype at = text.startsWith(u'-') || text.startsWith(u'+') ? 1 : 0;
        text.insert(at, QString(1 + below(3), u'0'));
    }
    if (chance(15)) {
        const qsizetype point = text.indexOf(u'.');
        const qsizetype decimals = point < 0 ? 0 : text.size() - point - 1;
        if (decimals < 4)
            text += (point < 0 ? QStringLiteral(".") : QString()) + QString(below(int(5 - decimals)), u'0');
    }
    if (chance(10) && text.startsWith(QStringLiteral("0.")))
        text.remove(0, 1);
    return blanks() + text + blanks();
}

QString FieldTexts::date()
{
    if (chance(35))
        return any();
    if (chance(3))
        return blanks();
    const int y = chance(70) ? pick(Years) : below(10001);
    const int m = chance(95) ? 1 + below(12) : below(14);
    const int d = chance(95) ? 1 + below(28) : below(33);
    const QString sep = chance(70) ? QStringLiteral("-") : chance(50) ? QStringLiteral("/") : QStringLiteral(".");
    const bool pad = chance(70);
    if (chance(10))
        return blanks()
               + QStringLiteral("%1%2%3")
                     .arg(y, 4, 10, QLatin1Char('0'))
                     .arg(m, 2, 10, QLatin1Char('0'))
                     .arg(d, 2, 10, QLatin1Char('0'))
               + blanks();
    return blanks()
           + QStringLiteral("%1%2%3%2%4")
                 .arg(y, 4, 10, QLatin1Char('0'))
                 .arg(sep)
                 .arg(m, pad ? 2 : 1, 10, QLatin1Char('0'))
                 .arg(d, pad ? 2 : 1, 10, QLatin1Char('0'))
           + blanks();
}

QString FieldTexts::item()
{
    if (chance(40))
        return any();
    switch (below(4)) {
    case 0: return chinese(1 + below(6));
    case 1: return QStringLiteral("工资") + QString::number(below(100));
    case 2: return codePoints(1 + below(8));
    default: return QString();
    }
}

QString FieldTexts::remark()
{
    if (chance(40))
        return any();
    QString s;
    for (int i = 0, n = below(4); i < n; ++i) {
        if (i)
            s += chance(80) ? QStringLiteral("\n") : QStringLiteral("\r\n");
        s += chance(50) ? chinese(below(20)) : codePoints(below(20));
    }
    return s;
}

// ---- the file, read as another program would ---------------------------------

// One entry as the file holds it: amount, date, item, remark, each the bytes
// of a text, or nothing for NULL.
using Entry = std::array<std::optional<QByteArray>, 4>;

// A stored text as the editors show it. Unlike QString::fromUtf8(), which
// drops a leading U+FEFF as a byte order mark, this keeps every character.
QString fromFile(const std::optional<QByteArray> &bytes)
{
    if (!bytes)
        return QString();
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return utf8(*bytes);
}

QString entryText(const Entry &e)
{
    QStringList parts;
    for (const auto &c : e)
        parts << (c ? shown(fromFile(c)) : QStringLiteral("NULL"));
    return parts.join(QStringLiteral(", "));
}

// A read-only connection of its own to the ledger file, plain SQLite
// without any of the program's functions.
class LedgerFile {
public:
    explicit LedgerFile(const QString &path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            qFatal("cannot open %s", qPrintable(path));
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~LedgerFile()
    {
        finalize();
        sqlite3_close_v2(m_db);
    }

    // Every entry of a table by id.
    std::map<qint64, Entry> entries(int t)
    {
        const TableInfo &tb = Tables[t];
        std::map<qint64, Entry> out;
        run(QStringLiteral("select id, \"%1\", \"%2\", \"%3\", \"%4\" from %5")
                .arg(tb.columns[0], tb.columns[1], tb.columns[2], tb.columns[3], QLatin1String(tb.name)),
            {}, [&](sqlite3_stmt *st) {
                Entry e;
                for (int c = 0; c < 4; ++c)
                    e[std::size_t(c)] = bytes(st, c + 1);
                out[sqlite3_column_int64(st, 0)] = e;
            });
        return out;
    }

    std::optional<Entry> entry(int t, qint64 id)
    {
        const TableInfo &tb = Tables[t];
        std::optional<Entry> out;
        run(QStringLiteral("select \"%1\", \"%2\", \"%3\", \"%4\" from %5 where id = ?1")
                .arg(tb.columns[0], tb.columns[1], tb.columns[2], tb.columns[3], QLatin1String(tb.name)),
            {QByteArray::number(id)}, [&](sqlite3_stmt *st) {
                Entry e;
                for (int c = 0; c < 4; ++c)
                    e[std::size_t(c)] = bytes(st, c);
                out = e;
            });
        return out;
    }

    // The id of the entry added last.
    qint64 lastId(int t)
    {
        qint64 id = -1;
        run(QStringLiteral("select max(id) from %1").arg(QLatin1String(Tables[t].name)), {},
            [&](sqlite3_stmt *st) { id = sqlite3_column_int64(st, 0); });
        return id;
    }

    qint64 count(int t)
    {
        qint64 n = -1;
        run(QStringLiteral("select count(*) from %1").arg(QLatin1String(Tables[t].name)), {},
            [&](sqlite3_stmt *st) { n = sqlite3_column_int64(st, 0); });
        return n;
    }

    // The schema: the two tables as the delivered file makes them.
    QString schema()
    {
        QStringList parts;
        // The undo history keeps tables of its own (ledgora_...), made at the first post.
        run(QStringLiteral("select type || ' ' || name || ' ' || ifnull(sql, '') from sqlite_master "
                           "where tbl_name not like 'ledgora\\_%' escape '\\' order by name"),
            {}, [&](sqlite3_stmt *st) { parts << QString::fromUtf8(*bytes(st, 0)); });
        return parts.join(u'\n');
    }

    // The entries whose date is in the year and month (or the whole year):
    // their date text starts with "YYYY-MM-" (or "YYYY-").
    struct Match {
        QList<qint64> ids;
        __int128 sum = 0;
        int amounts = 0; // entries that have an amount
    };
    Match match(int t, qint64 year, std::optional<qint64> month)
    {
        Match m;
        if (year < 0 || year > 9999 || (month && (*month < 1 || *month > 12)))
            return m;
        QByteArray prefix = QByteArray::number(year).rightJustified(4, '0') + '-';
        if (month)
            prefix += QByteArray::number(*month).rightJustified(2, '0') + '-';
        const TableInfo &tb = Tables[t];
        run(QStringLiteral("select id, \"%1\" from %2 where substr(\"%3\", 1, length(?1)) = ?1")
                .arg(tb.columns[0], QLatin1String(tb.name), tb.columns[1]),
            {prefix}, [&](sqlite3_stmt *st) {
                m.ids << sqlite3_column_int64(st, 0);
                if (const auto a = bytes(st, 1)) {
                    const auto units = storedUnits(*a);
                    if (!units)
                        throw Failure{QStringLiteral("the file holds an amount that is not canonical: ")
                                      + shown(QString::fromUtf8(*a))};
                    m.sum += *units;
                    ++m.amounts;
                }
            });
        std::sort(m.ids.begin(), m.ids.end());
        return m;
    }

private:
    static std::optional<QByteArray> bytes(sqlite3_stmt *st, int c)
    {
        if (sqlite3_column_type(st, c) == SQLITE_NULL)
            return std::nullopt;
        const auto *p = static_cast<const char *>(sqlite3_column_blob(st, c));
        return QByteArray(p ? p : "", sqlite3_column_bytes(st, c));
    }

    template<typename F>
    void run(const QString &sql, const QList<QByteArray> &texts, F &&row)
    {
        auto &st = m_statements[sql];
        if (!st && sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            qFatal("%s: %s", qPrintable(sql), sqlite3_errmsg(m_db));
        for (int i = 0; i < texts.size(); ++i)
            sqlite3_bind_text(st, i + 1, texts[i].constData(), int(texts[i].size()), SQLITE_TRANSIENT);
        // Reset whatever happens, so that no read keeps the file locked.
        struct Reset {
            sqlite3_stmt *st;
            ~Reset()
            {
                sqlite3_reset(st);
                sqlite3_clear_bindings(st);
            }
        } reset{st};
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            row(st);
        if (rc != SQLITE_DONE)
            throw Failure{QStringLiteral("reading the file failed: ") + QString::fromUtf8(sqlite3_errmsg(m_db))};
    }

    sqlite3 *m_db = nullptr;
    std::map<QString, sqlite3_stmt *> m_statements;

public:
    LedgerFile(const LedgerFile &) = delete;
    void finalize()
    {
        for (auto &[sql, st] : m_statements)
            sqlite3_finalize(st);
        m_statements.clear();
    }
};

// ---- typing --------------------------------------------------------------------

// Whether a user could type a text key by key (the input method for what
// the keyboard lacks); otherwise it comes in by pasting.
bool typeable(const QString &text, bool multiLine)
{
    if (text.size() > 10 || hasLoneSurrogate(text))
        return false;
    for (QChar c : text)
        if ((c.unicode() < 0x20 && !(multiLine && c == u'\n')) || c.unicode() == 0x7f)
            return false;
    return true;
}

// Replaces what a field holds as a user does: select all, then type (ASCII
// on the keys, anything else committed by the input method) or paste.
void enter(QWidget *field, const QString &text, bool multiLine, bool paste)
{
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty()) {
        QTest::keyClick(field, Qt::Key_Delete);
        return;
    }
    if (paste || !typeable(text, multiLine)) {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        return;
    }
    QString composed;
    const auto commit = [&] {
        if (composed.isEmpty())
            return;
        QInputMethodEvent event;
        event.setCommitString(composed);
        QApplication::sendEvent(field, &event);
        composed.clear();
    };
    for (QChar c : text) {
        if (c == u'\n') {
            commit();
            QTest::keyClick(field, Qt::Key_Return);
        } else if (c.unicode() >= 0x20 && c.unicode() < 0x7f) {
            commit();
            QTest::keyClick(field, char(c.unicode()));
        } else {
            composed += c;
        }
    }
    commit();
}

// ---- the window -----------------------------------------------------------------

template<typename T>
T *control(QWidget *in, const char *name)
{
    T *w = in->findChild<T *>(QLatin1String(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

enum EditorKind { AmountEditor, DateEditor, ItemEditor, RemarkEditor };

// One of the four editors of a page as the test expects it to be.
struct Editor {
    EditorKind kind;
    QWidget *widget;
    QString typed;        // what the user typed last
    bool pending = false; // typed but not yet written (amount and date)
    bool written = false; // typed into since the entry was started
    QString text;         // what it must show

    QString shownNow() const
    {
        if (auto *memo = qobject_cast<QPlainTextEdit *>(widget))
            return memo->toPlainText();
        return static_cast<QLineEdit *>(widget)->text();
    }
    // Whether the text it holds cannot be written.
    bool refused() const
    {
        switch (kind) {
        case AmountEditor: return pending && readAmount(typed).kind == AmountReading::Refused;
        case DateEditor: return pending && readDate(typed).kind == DateReading::Refused;
        default: return hasLoneSurrogate(text);
        }
    }
};

Editor editor(EditorKind kind, QWidget *widget)
{
    Editor e;
    e.kind = kind;
    e.widget = widget;
    return e;
}

struct Page {
    int table;
    QAction *menuItem;
    QLineEdit *year;
    QComboBox *month;
    QPushButton *show;
    QToolButton *insert, *post, *cancel, *remove;
    Dataset *dataset;
    DbGrid *grid;
    Editor editors[4];    // amount, date, item, remark
    QList<int> tabOrder;  // the editors in tab order
    QList<qint64> listed; // the ids the list must show
    bool open = true;
};

} // namespace

class TestFuzzFields : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void knownAnswers_data();
    void knownAnswers();
    void fuzzEveryField();
    void cleanupTestCase();

private:
    // A step of the run, named in a failure.
    void step(const QString &what, const QStringList &texts = {})
    {
        m_what = what;
        m_texts = texts;
    }
    // Takes the reports made since the last call: exactly `n`, each a clear
    // Chinese sentence of reasonable length.
    void expectReports(int n, const QStringList &texts);
    void checkFile();
    void checkList(Page &p);

    // Enters a text into a field (see enter()) and returns it; now and then
    // one of 100,000 characters instead, unless the caller needs its own.
    QString typeInto(QWidget *field, const QString &text, bool multiLine = false, bool ownText = false);
    void press(QAbstractButton *button);
    struct FilterTyping {
        bool year = false; // whether the year field was typed into
        QString yearText;
    };
    FilterTyping typeFilter(Page &p, bool valid);
    void showed(Page &p, const FilterTyping &typed);
    void filter(Page &p, bool valid);
    void monthTotals();
    void yearTotals();
    void overallTotals();
    void entry(Page &p);
    bool commit(Page &p, int e);
    void leaveEditor(Page &p);
    void focusEditor(Page &p, int e);
    bool savable(Page &p);
    Entry entryToSave(const Page &p, const Entry &before) const;
    void checkSave(Page &p, bool ok, qint64 editedId, qint64 rowsBefore, bool editorsShown);

    std::unique_ptr<LedgerFixture> m_fixture;
    std::unique_ptr<ErrorCatcher> m_errors;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<LedgerFile> m_file;
    std::unique_ptr<FieldTexts> m_maker;
    Page m_pages[2];
    std::map<qint64, Entry> m_expected[2]; // what the tables must hold
    QString m_schema;
    int m_focused = -1; // the editor of the current page that has the focus
    Page *m_focusPage = nullptr;

    QString m_what;
    QStringList m_texts;

    // Tallies.
    qint64 m_textsSent = 0, m_typed = 0, m_pasted = 0;
    qint64 m_pressesAccepted = 0, m_pressesRefused = 0, m_rowsListed = 0;
    qint64 m_changes = 0, m_savedByShow = 0;
    qint64 m_editorRefusals = 0, m_posts = 0, m_postsRefused = 0, m_cancelled = 0, m_corrected = 0;
    qint64 m_longTexts = 0, m_nextLong = 0, m_longEvery = 10000;
};

void TestFuzzFields::expectReports(int n, const QStringList &texts)
{
    const QStringList got = m_errors->take();
    EXPECT(got.size() == n,
           QStringLiteral("%1 reports instead of %2: %3").arg(got.size()).arg(n).arg(got.join(QStringLiteral(" | "))));
    const bool brokenInput = std::any_of(texts.begin(), texts.end(), hasLoneSurrogate);
    for (const QString &message : got) {
        EXPECT(!message.trimmed().isEmpty() && hasChinese(message),
               QStringLiteral("unclear report: ") + shown(message));
        // A report quotes at most the start of a long text.
        EXPECT(message.size() <= 200,
               QStringLiteral("a report of %1 characters: ").arg(message.size()) + shown(message));
        EXPECT(brokenInput || !hasLoneSurrogate(message),
               QStringLiteral("a report with half a character: ") + shown(message));
    }
    // The report's box took the focus from the editor that had it, which
    // wrote what it holds as one left does; it has the focus again once the
    // box is closed.
    if (!got.isEmpty() && m_focusPage)
        leaveEditor(*m_focusPage);
}

QString TestFuzzFields::typeInto(QWidget *field, const QString &given, bool multiLine, bool ownText)
{
    // Ten texts of a run are of 100,000 characters, spread over it.
    QString text = given;
    if (!ownText && m_textsSent >= m_nextLong) {
        text = m_maker->veryLong();
        m_nextLong += m_longEvery;
    }
    const bool paste = m_maker->chance(10) || !typeable(text, multiLine);
    (paste ? m_pasted : m_typed)++;
    ++m_textsSent;
    if (text.size() >= 100000)
        ++m_longTexts;
    m_texts << text;
    enter(field, text, multiLine, paste);
    return text;
}

// Presses a button, now and then with the mouse. A mouse press repaints the
// button at once, and with it all of the window that waits to be painted,
// which would make painting most of the run's time: the window is painted
// every so often instead (see fuzzEveryField).
void TestFuzzFields::press(QAbstractButton *button)
{
    EXPECT(button->isVisible() && button->isEnabled(),
           QStringLiteral("the button %1 cannot be pressed").arg(button->objectName()));
    if (m_maker->below(200) == 0)
        QTest::mouseClick(button, Qt::LeftButton);
    else
        button->click();
}

// The tables hold exactly the entries saved, the schema is as it was.
void TestFuzzFields::checkFile()
{
    EXPECT(m_file->schema() == m_schema, QStringLiteral("the schema changed: ") + m_file->schema());
    for (int t = 0; t < 2; ++t) {
        const auto rows = m_file->entries(t);
        EXPECT(rows.size() == m_expected[t].size(), QStringLiteral("%1 holds %2 entries, %3 saved")
                                                        .arg(QLatin1String(Tables[t].name))
                                                        .arg(rows.size())
                                                        .arg(m_expected[t].size()));
        for (const auto &[id, e] : m_expected[t]) {
            const auto it = rows.find(id);
            EXPECT(it != rows.end(), QStringLiteral("entry %1 is gone").arg(id));
            EXPECT(it->second == e,
                   QStringLiteral("entry %1 reads %2 instead of %3").arg(id).arg(entryText(it->second), entryText(e)));
        }
    }
}

// The list shows exactly the entries it must, with their sum in the footer.
void TestFuzzFields::checkList(Page &p)
{
    // The grid arranges its rows on the next pass of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    Dataset *ds = p.dataset;
    if (!p.open) {
        EXPECT(!ds->isActive(), QStringLiteral("the list is open"));
        EXPECT(p.grid->view()->model()->rowCount() == 0, QStringLiteral("a closed list shows rows"));
        EXPECT(p.grid->footerText().isEmpty(), QStringLiteral("a closed list shows a sum"));
        EXPECT(!p.insert->isEnabled() && !p.remove->isEnabled() && !p.post->isEnabled() && !p.cancel->isEnabled(),
               QStringLiteral("the navigator of a closed list is enabled"));
        return;
    }
    EXPECT(ds->isActive() && ds->state() == Dataset::State::Browse, QStringLiteral("the list is not browsing"));
    QList<qint64> ids;
    for (int r = 0; r < ds->recordCount(); ++r)
        ids << ds->value(r, ds->keyField()).toLongLong();
    std::sort(ids.begin(), ids.end());
    QList<qint64> expected = p.listed;
    std::sort(expected.begin(), expected.end());
    EXPECT(ids == expected,
           QStringLiteral("the list shows %1 entries, %2 expected").arg(ids.size()).arg(expected.size()));
    EXPECT(p.grid->view()->model()->rowCount() == ids.size(),
           QStringLiteral("the grid shows %1 rows of %2").arg(p.grid->view()->model()->rowCount()).arg(ids.size()));
    __int128 sum = 0;
    for (qint64 id : expected)
        if (const auto &a = m_expected[p.table].at(id)[0])
            sum += *storedUnits(*a);
    const QString footer = expected.isEmpty() ? QString() : amountText(sum);
    EXPECT(p.grid->footerText() == footer,
           QStringLiteral("the footer shows %1 instead of %2").arg(p.grid->footerText(), footer));
    EXPECT(p.insert->isEnabled() && p.remove->isEnabled() == !ids.isEmpty() && !p.post->isEnabled()
               && !p.cancel->isEnabled(),
           QStringLiteral("the navigator's buttons are wrong"));
}

// Types into a page's year and month fields, one or both, as before "显示".
TestFuzzFields::FilterTyping TestFuzzFields::typeFilter(Page &p, bool valid)
{
    FilterTyping typed;
    const bool both = valid || m_maker->chance(60);
    typed.year = both || m_maker->chance(50);
    if (typed.year) {
        p.year->setFocus(Qt::TabFocusReason);
        leaveEditor(p);
        typed.yearText = typeInto(
            p.year,
            valid ? QString::number(FieldTexts::Years[m_maker->below(int(FieldTexts::Years.size()))]) : m_maker->year(),
            false, valid);
    }
    if (both || !typed.year) {
        p.month->setFocus(Qt::TabFocusReason);
        leaveEditor(p);
        typeInto(p.month->lineEdit(), valid ? QString::number(1 + m_maker->below(12)) : m_maker->month(), false, valid);
        // Return in the month field takes the text as it is; the list of
        // months stays as it is.
        if (m_maker->chance(20))
            QTest::keyClick(p.month->lineEdit(), Qt::Key_Return);
    }
    return typed;
}

// What "显示" must have done with the texts its fields hold: the list shows
// exactly the entries of that month, or it is closed after one report.
void TestFuzzFields::showed(Page &p, const FilterTyping &typed)
{
    const QString yearText = p.year->text();
    const QString monthText = p.month->currentText();
    m_texts = {yearText, monthText};
    // The field keeps what was typed, up to its length limit.
    if (typed.year)
        EXPECT(yearText == typed.yearText.left(p.year->maxLength()), QStringLiteral("the year field lost its typing"));
    QStringList months;
    for (int i = 0; i < p.month->count(); ++i)
        months << p.month->itemText(i);
    EXPECT(months == QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}),
           QStringLiteral("the month list became ") + months.join(u','));

    const auto y = wholeNumber(yearText);
    const auto m = wholeNumber(monthText);
    if (y && m) {
        expectReports(0, m_texts);
        const LedgerFile::Match match = m_file->match(p.table, *y, *m);
        p.listed = match.ids;
        p.open = true;
        m_rowsListed += match.ids.size();
        ++m_pressesAccepted;
    } else {
        expectReports(1, m_texts);
        EXPECT(!p.dataset->isActive(), QStringLiteral("the list is open after a refused text"));
        p.open = false;
        p.listed.clear();
        ++m_pressesRefused;
    }
    checkList(p);
    // No text has changed a statement: every table keeps its entries.
    for (int t = 0; t < 2; ++t)
        EXPECT(m_file->count(t) == qint64(m_expected[t].size()),
               QStringLiteral("%1 lost or gained entries").arg(QLatin1String(Tables[t].name)));
}

// "显示" on a ledger page after typing into its year and month fields.
void TestFuzzFields::filter(Page &p, bool valid)
{
    step(QStringLiteral("%1 month filter").arg(QLatin1String(Tables[p.table].name)));
    p.menuItem->trigger();
    const FilterTyping typed = typeFilter(p, valid);
    press(p.show);
    showed(p, typed);
}

namespace {

// The text a sum label must show for the entries matched.
QString sumText(const LedgerFile::Match &m)
{
    return m.amounts == 0 ? QStringLiteral("0") : NumberText::general(NumberText::read(amountText(m.sum)));
}

QStringList labels(MainWindow &window, const char *prefix)
{
    QStringList out;
    for (int i = 1; i <= 3; ++i)
        out << control<QLabel>(&window, (QByteArray(prefix) + QByteArray::number(i)).constData())->text();
    return out;
}

const QStringList YearList = {"2005", "2006", "2007", "2008", "2009", "2010", "2011", "2015", "2016"};

QStringList items(QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

void TestFuzzFields::monthTotals()
{
    step(QStringLiteral("month totals"));
    m_window->statisticsAction()->trigger();
    auto *yearBox = control<QComboBox>(m_window.get(), "ComboBox1");
    auto *monthBox = control<QComboBox>(m_window.get(), "ComboBox2");
    const QStringList before = labels(*m_window, "m");
    const int which = m_maker->below(3);
    if (which != 1) {
        yearBox->setFocus(Qt::TabFocusReason);
        typeInto(yearBox->lineEdit(), m_maker->year());
        if (m_maker->chance(20))
            QTest::keyClick(yearBox->lineEdit(), Qt::Key_Return);
    }
    if (which != 0) {
        monthBox->setFocus(Qt::TabFocusReason);
        typeInto(monthBox->lineEdit(), m_maker->month());
        if (m_maker->chance(20))
            QTest::keyClick(monthBox->lineEdit(), Qt::Key_Return);
    }
    press(control<QPushButton>(m_window.get(), "Button1"));
    m_texts = {yearBox->currentText(), monthBox->currentText()};
    EXPECT(items(yearBox) == YearList
               && items(monthBox) == QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}),
           QStringLiteral("a list of the month box changed"));
    const auto y = wholeNumber(m_texts[0]);
    const auto m = wholeNumber(m_texts[1]);
    const QStringList now = labels(*m_window, "m");
    if (y && m) {
        expectReports(0, m_texts);
        const QString income = sumText(m_file->match(0, *y, *m));
        const QString expense = sumText(m_file->match(1, *y, *m));
        const QStringList expected{income, expense, NumberText::surplus(income, expense)};
        EXPECT(now == expected,
               QStringLiteral("the month box shows %1 instead of %2").arg(now.join(u' '), expected.join(u' ')));
        ++m_pressesAccepted;
    } else {
        expectReports(1, m_texts);
        EXPECT(!m_window->statisticsList()->isActive(),
               QStringLiteral("the statistics page's dataset is open after a refused text"));
        EXPECT(now == before, QStringLiteral("a refused text changed the month box"));
        ++m_pressesRefused;
    }
}

void TestFuzzFields::yearTotals()
{
    step(QStringLiteral("year totals"));
    m_window->statisticsAction()->trigger();
    auto *yearBox = control<QComboBox>(m_window.get(), "ComboBox3");
    const QStringList before = labels(*m_window, "y");
    yearBox->setFocus(Qt::TabFocusReason);
    typeInto(yearBox->lineEdit(), m_maker->year());
    if (m_maker->chance(20))
        QTest::keyClick(yearBox->lineEdit(), Qt::Key_Return);
    press(control<QPushButton>(m_window.get(), "Button2"));
    m_texts = {yearBox->currentText()};
    EXPECT(items(yearBox) == YearList, QStringLiteral("the year list changed"));
    const auto y = wholeNumber(m_texts[0]);
    const QStringList now = labels(*m_window, "y");
    if (y) {
        expectReports(0, m_texts);
        const QString income = sumText(m_file->match(0, *y, std::nullopt));
        const QString expense = sumText(m_file->match(1, *y, std::nullopt));
        const QStringList expected{income, expense, NumberText::surplus(income, expense)};
        EXPECT(now == expected,
               QStringLiteral("the year box shows %1 instead of %2").arg(now.join(u' '), expected.join(u' ')));
        ++m_pressesAccepted;
    } else {
        expectReports(1, m_texts);
        EXPECT(!m_window->statisticsList()->isActive(),
               QStringLiteral("the statistics page's dataset is open after a refused text"));
        EXPECT(now == before, QStringLiteral("a refused text changed the year box"));
        ++m_pressesRefused;
    }
}

void TestFuzzFields::overallTotals()
{
    step(QStringLiteral("overall totals"));
    m_window->statisticsAction()->trigger();
    press(control<QPushButton>(m_window.get(), "Button3"));
    expectReports(0, {});
    QString sums[2];
    for (int t = 0; t < 2; ++t) {
        LedgerFile::Match all;
        for (const auto &[id, e] : m_expected[t])
            if (e[0]) {
                all.sum += *storedUnits(*e[0]);
                ++all.amounts;
            }
        sums[t] = sumText(all);
    }
    const QStringList expected{sums[0], sums[1], NumberText::surplus(sums[0], sums[1])};
    const QStringList now = labels(*m_window, "l");
    EXPECT(now == expected,
           QStringLiteral("the overall box shows %1 instead of %2").arg(now.join(u' '), expected.join(u' ')));
}

// What an editor shows after leaving it or Return: the amount or date the
// field took; returns false when the field refuses the text, which then
// stays as typed (a save reports it).
bool TestFuzzFields::commit(Page &p, int e)
{
    Editor &ed = p.editors[e];
    if (!ed.pending)
        return true;
    if (ed.refused())
        return false;
    ed.pending = false;
    if (ed.kind == AmountEditor) {
        const AmountReading r = readAmount(ed.typed);
        ed.text = r.kind == AmountReading::Empty ? QString() : amountText(r.units);
    } else {
        ed.text = readDate(ed.typed).iso;
    }
    return true;
}

// The focus has just left the editor that had it: it writes what it holds.
void TestFuzzFields::leaveEditor(Page &p)
{
    const int left = m_focusPage == &p ? m_focused : -1;
    m_focused = -1;
    if (left < 0)
        return;
    Editor &ed = p.editors[left];
    // A refused text stays as typed, unreported until a save.
    const bool ok = commit(p, left);
    expectReports(0, {ed.typed});
    if (!ok)
        ++m_editorRefusals;
    EXPECT(ed.shownNow() == ed.text,
           QStringLiteral("the editor left shows %1 instead of %2").arg(shown(ed.shownNow()), shown(ed.text)));
}

// Moves the focus into an editor; the one left writes what it holds.
void TestFuzzFields::focusEditor(Page &p, int e)
{
    if (m_focusPage == &p && m_focused == e)
        return;
    p.editors[e].widget->setFocus(Qt::TabFocusReason);
    EXPECT(QApplication::focusWidget() == p.editors[e].widget, QStringLiteral("the editor did not take the focus"));
    leaveEditor(p);
    m_focusPage = &p;
    m_focused = e;
}

// Whether the entry can be saved as the editors hold it: no editor holds
// a text its field refuses.
bool TestFuzzFields::savable(Page &p)
{
    for (const Editor &ed : p.editors)
        if (ed.refused())
            return false;
    return true;
}

// The entry as a save must write it: what the editors show for what was
// typed into them, the stored value for the rest.
Entry TestFuzzFields::entryToSave(const Page &p, const Entry &before) const
{
    Entry e = before;
    for (int c = 0; c < 4; ++c) {
        Editor ed = p.editors[c];
        if (ed.pending && ed.kind == AmountEditor) {
            // What the field took of the typed amount or date.
            const AmountReading r = readAmount(ed.typed);
            ed.text = r.kind == AmountReading::Empty ? QString() : amountText(r.units);
        } else if (ed.pending && ed.kind == DateEditor) {
            ed.text = readDate(ed.typed).iso;
        }
        if (ed.written)
            e[std::size_t(c)] =
                ed.text.isEmpty() ? std::optional<QByteArray>() : std::optional<QByteArray>(ed.text.toUtf8());
    }
    return e;
}

// After a save that must succeed (`ok`) or be refused: the file holds the
// entry exactly as the editors showed it, or nothing changed and the entry
// is still being inserted or changed with everything typed.
void TestFuzzFields::checkSave(Page &p, bool ok, qint64 editedId, qint64 rowsBefore, bool editorsShown)
{
    if (!ok) {
        ++m_postsRefused;
        EXPECT(p.dataset->state() == (editedId ? Dataset::State::Edit : Dataset::State::Insert),
               QStringLiteral("a refused entry is no longer being inserted or changed"));
        for (const Editor &ed : p.editors)
            EXPECT(ed.shownNow() == ed.text, QStringLiteral("editor %1 shows %2 instead of %3")
                                                 .arg(ed.kind)
                                                 .arg(shown(ed.shownNow()), shown(ed.text)));
        EXPECT(m_file->count(p.table) == rowsBefore, QStringLiteral("a refused entry was written"));
        if (editedId)
            EXPECT(*m_file->entry(p.table, editedId) == m_expected[p.table].at(editedId),
                   QStringLiteral("a refused change was written"));
        return;
    }
    ++m_posts;
    if (editedId)
        ++m_changes;
    if (!editorsShown)
        ++m_savedByShow;
    const qint64 id = editedId ? editedId : m_file->lastId(p.table);
    EXPECT(editedId || !m_expected[p.table].count(id),
           QStringLiteral("the new entry has the id %1 of another").arg(id));
    const Entry e = entryToSave(p, editedId ? m_expected[p.table].at(id) : Entry());
    const auto stored = m_file->entry(p.table, id);
    EXPECT(stored, QStringLiteral("entry %1 is not in the file").arg(id));
    EXPECT(*stored == e, QStringLiteral("the file holds %1 instead of %2").arg(entryText(*stored), entryText(e)));
    EXPECT(m_file->count(p.table) == rowsBefore + (editedId ? 0 : 1),
           QStringLiteral("the table did not gain exactly the entry"));
    m_expected[p.table][id] = e;
    if (!editedId)
        p.listed << id;
    if (editorsShown) {
        EXPECT(p.dataset->state() == Dataset::State::Browse,
               QStringLiteral("the entry is still being inserted or changed"));
        EXPECT(p.dataset->fieldValue(p.dataset->keyField()).toLongLong() == id,
               QStringLiteral("the saved entry is not current"));
        for (int c = 0; c < 4; ++c) {
            const QString text = fromFile(e[std::size_t(c)]);
            EXPECT(p.editors[c].shownNow() == text, QStringLiteral("editor %1 shows %2, the file %3")
                                                        .arg(c)
                                                        .arg(shown(p.editors[c].shownNow()), shown(text)));
        }
    }
}

// Insert, or a change of the current entry; texts in the editors, one or
// more each; then Post, or "显示" which saves the entry first. A refused
// entry is corrected or cancelled.
void TestFuzzFields::entry(Page &p)
{
    p.menuItem->trigger();
    if (!p.open)
        filter(p, true);
    // Nothing waits to be written: whichever editor has the focus now
    // writes nothing when it loses it.
    m_focused = -1;
    qint64 editedId = 0;
    if (p.dataset->recordCount() > 0 && m_maker->chance(25)) {
        step(QStringLiteral("%1 change").arg(QLatin1String(Tables[p.table].name)));
        editedId = p.dataset->fieldValue(p.dataset->keyField()).toLongLong();
        EXPECT(m_expected[p.table].count(editedId),
               QStringLiteral("the current entry %1 is not in the file").arg(editedId));
        const Entry &e = m_expected[p.table].at(editedId);
        for (int c = 0; c < 4; ++c) {
            Editor &ed = p.editors[c];
            ed = editor(ed.kind, ed.widget);
            ed.text = fromFile(e[std::size_t(c)]);
            EXPECT(ed.shownNow() == ed.text,
                   QStringLiteral("editor %1 shows %2, the file %3").arg(c).arg(shown(ed.shownNow()), shown(ed.text)));
        }
    } else {
        step(QStringLiteral("%1 entry").arg(QLatin1String(Tables[p.table].name)));
        press(p.insert);
        expectReports(0, {});
        EXPECT(p.dataset->state() == Dataset::State::Insert, QStringLiteral("Insert did not start an entry"));
        // 添加 offers the window's today in the date; the rest is empty.
        for (Editor &ed : p.editors) {
            ed = editor(ed.kind, ed.widget);
            if (ed.kind == DateEditor) {
                ed.text = QStringLiteral("2024-03-05");
                ed.written = true;
            }
            EXPECT(ed.shownNow() == ed.text, QStringLiteral("a new entry shows %1").arg(shown(ed.shownNow())));
        }
    }

    // The editors in tab order or in any order, and now and then one again
    // (each time left, an amount or a date shows what the field took).
    QList<int> order = p.tabOrder;
    if (m_maker->chance(50))
        std::shuffle(order.begin(), order.end(), std::mt19937(m_maker->below(1 << 30)));
    QList<int> visits = order;
    for (int i = 0, n = m_maker->below(25); i < n; ++i)
        visits.insert(m_maker->below(int(visits.size()) + 1), m_maker->below(4));
    const auto typeEditor = [&](int e, bool valid) {
        Editor &ed = p.editors[e];
        focusEditor(p, e);
        QString text;
        switch (ed.kind) {
        case AmountEditor:
            do
                text = m_maker->amount();
            while (valid && readAmount(text).kind == AmountReading::Refused);
            break;
        case DateEditor:
            do
                text = m_maker->date();
            while (valid && readDate(text).kind == DateReading::Refused);
            break;
        case ItemEditor:
            do
                text = m_maker->item();
            while (valid && hasLoneSurrogate(text));
            break;
        case RemarkEditor:
            do
                text = m_maker->remark();
            while (valid && hasLoneSurrogate(text));
            break;
        }
        const QString before = ed.shownNow();
        text = typeInto(ed.widget, text, ed.kind == RemarkEditor, valid);
        ed.typed = text;
        const QString now = ed.kind == RemarkEditor ? memoText(text) : text;
        // Emptying an empty editor changes nothing and writes nothing.
        if (now.isEmpty() && before.isEmpty() && !ed.written && !ed.pending)
            return;
        ed.written = true;
        ed.text = now;
        ed.pending = ed.kind == AmountEditor || ed.kind == DateEditor;
        expectReports(0, {text});
        EXPECT(ed.shownNow() == ed.text,
               QStringLiteral("the editor shows %1 after typing %2").arg(shown(ed.shownNow()), shown(text)));
        EXPECT(p.dataset->isEditing(), QStringLiteral("typing did not start changing the entry"));
        // Return shows what the field took of a typed amount or date.
        if (ed.pending && m_maker->chance(30)) {
            QTest::keyClick(ed.widget, Qt::Key_Return);
            const bool ok = commit(p, e);
            expectReports(0, {text});
            if (!ok)
                ++m_editorRefusals;
            EXPECT(ed.shownNow() == ed.text, QStringLiteral("after Return the editor shows %1 instead of %2")
                                                 .arg(shown(ed.shownNow()), shown(ed.text)));
        }
    };
    for (int e : visits)
        typeEditor(e, false);

    while (p.dataset->isEditing()) {
        const qint64 rowsBefore = m_file->count(p.table);
        if (m_maker->chance(8)) {
            // "显示" with the entry not yet saved: it is saved first, and
            // when that is refused the list stays as it is.
            step(QStringLiteral("%1 month filter with an entry open").arg(QLatin1String(Tables[p.table].name)));
            QStringList typedTexts;
            for (const Editor &ed : p.editors)
                typedTexts << ed.typed;
            const FilterTyping typed = typeFilter(p, false);
            press(p.show);
            const bool ok = savable(p);
            if (!ok)
                expectReports(1, typedTexts);
            checkSave(p, ok, editedId, rowsBefore, false);
            if (ok)
                showed(p, typed);
            else
                EXPECT(p.dataset->isActive(), QStringLiteral("the list closed although its entry was not saved"));
        } else {
            step(QStringLiteral("%1 post").arg(QLatin1String(Tables[p.table].name)));
            QStringList typed;
            for (const Editor &ed : p.editors)
                typed << ed.typed;
            press(p.post);
            const bool ok = savable(p);
            expectReports(ok ? 0 : 1, typed);
            checkSave(p, ok, editedId, rowsBefore, true);
        }
        if (!p.dataset->isEditing())
            break;
        if (m_maker->chance(40)) {
            step(QStringLiteral("%1 cancel").arg(QLatin1String(Tables[p.table].name)));
            press(p.cancel);
            expectReports(0, {});
            EXPECT(p.dataset->state() == Dataset::State::Browse, QStringLiteral("Cancel did not end the entry"));
            ++m_cancelled;
            break;
        }
        // Correct what was refused, and save again.
        step(QStringLiteral("%1 correction").arg(QLatin1String(Tables[p.table].name)));
        ++m_corrected;
        for (int e : order)
            if (p.editors[e].refused())
                typeEditor(e, true);
    }
    // Nothing is pending any more: leaving an editor now writes nothing.
    m_focused = -1;
    checkList(p);
}

namespace {

QtMessageHandler testLogHandler = nullptr;

// Random text asks for scripts that no installed font can shape, and the
// offscreen platform has no window manager: both say so each time, which
// tells nothing about the program. Everything else goes to the test log.
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg
        && (message.contains(QLatin1String("OpenType support missing for"))
            || message.contains(QLatin1String("does not support propagateSizeHints"))))
        return;
    testLogHandler(type, context, message);
}

} // namespace

// What a user must see for texts typed into each kind of field, worked out
// by hand from the fields' grammars, so that the readings the fuzz test
// compares the window with stand on answers of their own: a year or month
// is a whole number of 64 bits with blanks around allowed; an amount a
// decimal of at most four places within the range of units; a date
// YYYY-MM-DD, YYYY/M/D or YYYY.M.D (one separator throughout) or YYYYMMDD,
// a day of the calendar; a remark keeps its lines. "refused" is a report,
// "empty" an empty field.
void TestFuzzFields::knownAnswers_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    const auto row = [](const char *kind, const char *text, const char *shown) {
        QTest::addRow("%s “%s”", kind, text)
            << QString::fromLatin1(kind) << QString::fromUtf8(text) << QString::fromUtf8(shown);
    };
    row("year", "2024", "2024");
    row("year", " 7 ", "7");
    row("year", "+7", "7");
    row("year", "-1", "-1");
    row("year", "007", "7");
    row("year", "7.0", "refused");
    row("year", "", "refused");
    row("year", "２０２４", "refused");
    row("year", "2024年", "refused");
    row("year", "9223372036854775807", "9223372036854775807");
    row("year", "9223372036854775808", "refused");
    row("year", "-9223372036854775808", "-9223372036854775808");
    row("amount", "8065.97", "8065.97");
    row("amount", " -12 ", "-12");
    row("amount", "+5", "5");
    row("amount", ".5", "0.5");
    row("amount", "5.", "5");
    row("amount", "-0", "0");
    row("amount", "12.3400", "12.34");
    row("amount", "1.23456", "refused");
    row("amount", "1,000", "refused");
    row("amount", "1e2", "refused");
    row("amount", ".", "refused");
    row("amount", "-", "refused");
    row("amount", "１２", "refused");
    row("amount", "abc", "refused");
    row("amount", "", "empty");
    row("amount", "   ", "empty");
    row("amount", "922337203685477.5807", "922337203685477.5807");
    row("amount", "922337203685477.5808", "refused");
    row("amount", "-922337203685477.5808", "-922337203685477.5808");
    row("date", "2024-03-05", "2024-03-05");
    row("date", "2024/3/5", "2024-03-05");
    row("date", "2024.03.05", "2024-03-05");
    row("date", "20240305", "2024-03-05");
    row("date", " 2024-3-5 ", "2024-03-05");
    row("date", "2024-02-29", "2024-02-29");
    row("date", "2000-02-29", "2000-02-29");
    row("date", "2023-02-29", "refused");
    row("date", "1900-02-29", "refused");
    row("date", "2024-04-31", "refused");
    row("date", "2024-13-01", "refused");
    row("date", "0000-01-01", "refused");
    row("date", "2024-3/5", "refused");
    row("date", "24-3-5", "refused");
    row("date", "2024-003-05", "refused");
    row("date", "202435", "refused");
    row("date", "2024年3月5日", "refused");
    row("date", "", "empty");
    row("remark", "a\r\nb", "a\nb");
    row("remark", "a\rb", "a\nb");
    row("remark", "a\u2028b", "a\nb");
    row("remark", "a\u2029b", "a\nb");
    row("remark", "a\n\nb", "a\n\nb");
    row("remark", "a\u00a0b", "a b");
    row("remark", "午饭 牛肉面", "午饭 牛肉面");
}

void TestFuzzFields::knownAnswers()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QString read;
    if (kind == u"year") {
        const std::optional<qint64> v = wholeNumber(text);
        read = v ? QString::number(*v) : QStringLiteral("refused");
    } else if (kind == u"amount") {
        const AmountReading a = readAmount(text);
        read = a.kind == AmountReading::Empty    ? QStringLiteral("empty")
               : a.kind == AmountReading::Amount ? amountText(a.units)
                                                 : QStringLiteral("refused");
        if (a.kind == AmountReading::Amount)
            QCOMPARE(storedUnits(amountText(a.units).toLatin1()), std::optional<__int128>(a.units));
    } else if (kind == u"date") {
        const DateReading d = readDate(text);
        read = d.kind == DateReading::Empty  ? QStringLiteral("empty")
               : d.kind == DateReading::Date ? d.iso
                                             : QStringLiteral("refused");
    } else {
        read = memoText(text);
    }
    QCOMPARE(read, shown);
}

void TestFuzzFields::initTestCase() { testLogHandler = qInstallMessageHandler(quietHandler); }

void TestFuzzFields::cleanupTestCase() { qInstallMessageHandler(testLogHandler); }

void TestFuzzFields::fuzzEveryField()
{
    bool ok = false;
    quint32 seed = qEnvironmentVariable("LEDGORA_FUZZ_SEED").toUInt(&ok);
    if (!ok)
        seed = 20240305;
    qint64 count = qEnvironmentVariable("LEDGORA_FUZZ_COUNT").toLongLong(&ok);
    if (!ok || count <= 0)
        count = 100000;
    qInfo("seed %u, %lld texts (LEDGORA_FUZZ_SEED and LEDGORA_FUZZ_COUNT choose others)", seed, count);
    m_maker = std::make_unique<FieldTexts>(seed);
    m_longEvery = std::max<qint64>(count / 10, 1);
    m_nextLong = m_longEvery / 2;

    // Entries in the years that short texts spell ("0", "-0", "+7", " 7 ",
    // "007"), some without an amount, some without a date or with a text
    // that is no date.
    m_fixture = std::make_unique<LedgerFixture>();
    for (int t = 0; t < 2; ++t) {
        for (int i = 0; i < 60; ++i) {
            const int y = FieldTexts::Years[m_maker->below(int(FieldTexts::Years.size()))];
            const QString date = QStringLiteral("%1-%2-%3")
                                     .arg(y, 4, 10, QLatin1Char('0'))
                                     .arg(1 + m_maker->below(12), 2, 10, QLatin1Char('0'))
                                     .arg(1 + m_maker->below(28), 2, 10, QLatin1Char('0'));
            const QVariant amount = m_maker->chance(10)
                                        ? QVariant()
                                        : QVariant(amountText(std::int64_t(m_maker->below(200000000)) - 50000000));
            const QVariant remark = m_maker->chance(30) ? QVariant() : QVariant(QStringLiteral("备注%1").arg(i));
            t == 0 ? m_fixture->addIncome(amount, date, QStringLiteral("工资"), remark)
                   : m_fixture->addExpense(amount, date, QStringLiteral("买菜"), remark);
        }
        for (const QVariant &noDate : {QVariant(), QVariant(QStringLiteral("abc")), QVariant(QString())})
            t == 0 ? m_fixture->addIncome(QStringLiteral("1"), noDate, QStringLiteral("收入"), QVariant())
                   : m_fixture->addExpense(QStringLiteral("1"), noDate, QStringLiteral("消费"), QVariant());
    }
    m_file = std::make_unique<LedgerFile>(m_fixture->path());
    m_schema = m_file->schema();
    for (int t = 0; t < 2; ++t)
        m_expected[t] = m_file->entries(t);

    m_errors = std::make_unique<ErrorCatcher>();
    saveAnswers.emplace(BoxAnswers::saveQuestions(),
                        BoxAnswers::Answer([](const QString &, const QString &) { return Press::Destroy; }));
    m_window = std::make_unique<MainWindow>(MainWindowOptions{m_fixture->path(), [] { return QDate(2024, 3, 5); }});
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));

    for (int t = 0; t < 2; ++t) {
        Page &p = m_pages[t];
        const char *n = t == 0 ? "1" : "2";
        QWidget *page = control<QWidget>(m_window.get(), t == 0 ? "TabSheet2" : "TabSheet1");
        p.table = t;
        p.menuItem = t == 0 ? m_window->incomeAction() : m_window->expenseAction();
        p.year = control<QLineEdit>(page, t == 0 ? "Edit1" : "Edit3");
        p.month = control<QComboBox>(page, t == 0 ? "ComboBox5" : "ComboBox4");
        p.show = control<QPushButton>(page, t == 0 ? "Button5" : "Button4");
        QWidget *navigator = control<QWidget>(page, (QByteArray("cxDBNavigator") + n).constData());
        p.insert = control<QToolButton>(navigator, "insertButton");
        p.remove = control<QToolButton>(navigator, "deleteButton");
        p.post = control<QToolButton>(navigator, "postButton");
        p.cancel = control<QToolButton>(navigator, "cancelButton");
        p.dataset = t == 0 ? m_window->incomeList() : m_window->expenseList();
        p.grid = control<DbGrid>(page, (QByteArray("cxGrid") + n).constData());
        p.editors[AmountEditor] =
            editor(AmountEditor, control<QLineEdit>(page, (QByteArray("cxDBCalcEdit") + n).constData()));
        p.editors[DateEditor] =
            editor(DateEditor, control<QLineEdit>(page, (QByteArray("cxDBDateEdit") + n).constData()));
        p.editors[ItemEditor] =
            editor(ItemEditor, control<QLineEdit>(page, (QByteArray("cxDBTextEdit") + n).constData()));
        p.editors[RemarkEditor] =
            editor(RemarkEditor, control<QPlainTextEdit>(page, (QByteArray("cxDBMemo") + n).constData()));
        p.tabOrder = t == 0 ? QList<int>{DateEditor, AmountEditor, ItemEditor, RemarkEditor}
                            : QList<int>{AmountEditor, DateEditor, ItemEditor, RemarkEditor};
        for (const auto &[id, e] : m_expected[t])
            p.listed << id;
    }

    QElapsedTimer clock;
    clock.start();
    qint64 actions = 0;
    int page = 0, runLeft = 0;
    try {
        for (int t = 0; t < 2; ++t)
            checkList(m_pages[t]);
        while (m_textsSent < count) {
            ++actions;
            // A user stays on a page for a while: a run of actions on one.
            if (--runLeft <= 0) {
                page = m_maker->below(3);
                runLeft = 1 + m_maker->below(12);
            }
            const int r = m_maker->below(100);
            if (page < 2 && r < 45)
                filter(m_pages[page], false);
            else if (page < 2)
                entry(m_pages[page]);
            else if (r < 60)
                monthTotals();
            else if (r < 95)
                yearTotals();
            else
                overallTotals();
            // Paint what the window shows now, odd texts and all.
            if (actions % 200 == 0)
                QCoreApplication::processEvents();
            if (actions % 1000 == 0) {
                step(QStringLiteral("the whole file"));
                checkFile();
            }
        }
        step(QStringLiteral("the whole file at the end"));
        checkFile();
        overallTotals();
    } catch (const Failure &f) {
        QStringList texts;
        for (const QString &t : m_texts)
            texts << shown(t);
        m_file->finalize();
        QFAIL(qPrintable(QStringLiteral("action %1, %2 [%3]: %4 (seed %5)")
                             .arg(actions)
                             .arg(m_what, texts.join(QStringLiteral(", ")), f.what)
                             .arg(seed)));
    }
    m_file->finalize();
    qInfo("%lld texts (%lld typed, %lld pasted, %lld of 100,000 characters) in %lld actions, %lld ms", m_textsSent,
          m_typed, m_pasted, m_longTexts, actions, clock.elapsed());
    qInfo("presses: %lld accepted (%lld entries listed), %lld refused", m_pressesAccepted, m_rowsListed,
          m_pressesRefused);
    qInfo("entries: %lld saved and read back (%lld of them changes, %lld saved by 显示), %lld saves refused "
          "(%lld corrected, %lld cancelled), %lld amount or date texts refused on leaving or Return",
          m_posts, m_changes, m_savedByShow, m_postsRefused, m_corrected, m_cancelled, m_editorRefusals);
    // A run of the usual length reaches every outcome it checks.
    if (count >= 10000)
        QVERIFY(m_pressesAccepted > 0 && m_pressesRefused > 0 && m_posts > 0 && m_postsRefused > 0
                && m_editorRefusals > 0);
}

int main(int argc, char *argv[])
{
    // The run checks texts, not durability (the crash and fault tests do):
    // in a folder in memory its thousands of synced commits wait for no disk.
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (qEnvironmentVariableIsEmpty("TMPDIR") && shm.isDir() && shm.isWritable())
        qputenv("TMPDIR", "/dev/shm");
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestFuzzFields test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fuzzfields.moc"
