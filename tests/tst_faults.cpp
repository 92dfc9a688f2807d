// Faults around the ledger: another program's lock held past the timeout, a
// ledger that cannot be written, a full disk, and any text at all in the
// store's inputs. In each case a write is either saved whole or refused
// with a clear error, the entry keeps what was typed, and the file keeps
// what it held.

#include "dataset.h"
#include "ledgerconnection.h"
#include "ledgerfixture.h"
#include "storeinternal.h"
#include "money.h"
#include "numbertext.h"
#include "parameter.h"
#include "statements.h"
#include "mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaEnum>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <grp.h>
#include <optional>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

using Kind = LedgerError::Kind;

// The index order, amount, date, person, remark, is shared by the `fields` and `typed` arrays of
// the tests, so that one loop over c from 0 to 3 pairs a column with its value. Reordering one
// list without the others would put a value in the wrong column.
const QString GainColumns[4] = {QStringLiteral("本次进帐"), QStringLiteral("进帐时间"), QStringLiteral("进帐人"), QStringLiteral("备注")};
// Same order of meaning as GainColumns: fuzzPostedValues picks one of the two lists by table
// number and then uses the same index c for both.
const QString ExpenColumns[4] = {QStringLiteral("消费金额"), QStringLiteral("消费日期"), QStringLiteral("消费者"), QStringLiteral("备注")};

// A file that cannot be opened gives a marker text instead of an empty array, so it can be told
// from an empty file when two readings are compared.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// Every file in a folder with its bytes, so that a new journal shows too.
QMap<QString, QByteArray> folderBytes(const QString &dir)
{
    // Keyed by name, so two readings compare equal whatever order the folder is listed in. A
    // subfolder cannot be read as a file and gets the marker of fileBytes(), but its name still
    // counts.
    QMap<QString, QByteArray> s;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        // next() must come before fileName(), which speaks of the entry last stepped to.
        const QString path = it.next();
        s.insert(it.fileName(), fileBytes(path));
    }
    return s;
}

QString pragma(sqlite3 *db, const QByteArray &sql)
{
    sqlite3_stmt *st = nullptr;
    QString v;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        v = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    // The text that SQLite hands out lives only until the statement is finalized, so it is copied
    // into v first. Finalizing a null statement, as after a failed prepare, does nothing.
    sqlite3_finalize(st);
    return v;
}

// Reuses a dataset for another statement: close, replace the text, then set the parameters that
// the new text names, then open. A LedgerError goes through to the caller, and because the old
// result is closed first, a refused run does not leave the former rows on show.
void runStatement(Dataset *ds, Statement s, const QList<std::pair<QString, QString>> &parameters = {})
{
    ds->close();
    ds->clearSql();
    ds->addSql(Statements::text(s));
    for (const auto &[name, text] : parameters)
        ds->setParameter(name, text);
    ds->open();
}

// Names rather than numbers, so that a failed comparison is readable and the kind can travel in a
// report line. The names must stay free of blanks, since readOnly() splits the line at blanks.
// There is no default case, which lets the compiler warn when a new kind is missing here.
const char *kindName(Kind kind)
{
    switch (kind) {
    case Kind::FileNotFound: return "FileNotFound";
    case Kind::NotAFile: return "NotAFile";
    case Kind::AccessFile: return "AccessFile";
    case Kind::NotALedger: return "NotALedger";
    case Kind::MissingTable: return "MissingTable";
    case Kind::MissingColumn: return "MissingColumn";
    case Kind::ReadOnly: return "ReadOnly";
    case Kind::Busy: return "Busy";
    case Kind::Conflict: return "Conflict";
    case Kind::DiskFull: return "DiskFull";
    case Kind::BadParameter: return "BadParameter";
    case Kind::BadValue: return "BadValue";
    case Kind::State: return "State";
    case Kind::Database: return "Database";
    }
    return "?";
}

// The flush is needed because standard output into a pipe is buffered in blocks: holdLockMain()
// says "locked" and then waits for input, and without the flush the parent would wait for a line
// still sitting in the buffer.
void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// ---- another program that holds a lock ---------------------------------

// Takes the lock with `begin` ("BEGIN IMMEDIATE": another program in the
// middle of a change; "BEGIN EXCLUSIVE": one writing its change out), says
// "locked", and holds it until a line arrives on its standard input.
int holdLockMain(const QStringList &args)
{
    // The arguments are the flag at 1, the ledger's path at 2 and the statement that takes the
    // lock at 3. The exit code tells where it stopped: 2 for opening, 3 for taking the lock, 5 for
    // input that ended without a line, 0 for a lock held and given back. Opening without the
    // create flag makes a wrong path fail instead of starting a new file.
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(args.value(2)).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 2;
    if (sqlite3_exec(db, args.value(3).toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return 3;
    say("locked");
    char line[16];
    // Blocks here with the transaction open, which is what holds the lock. If the parent goes away
    // its end of the pipe closes, fgets returns null, and the process ends instead of holding the
    // lock for good.
    if (!std::fgets(line, sizeof line, stdin))
        return 5;
    // Nothing was changed inside the transaction, and rolling back ends it without a write, so the
    // parent can compare the file byte for byte afterwards.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}

// ---- a user who may only read the ledger ---------------------------------

constexpr uid_t Nobody = 65534;
// Plain numbers are enough: setgid and setuid take an id that has no entry in the system's user or
// group lists.
constexpr gid_t NoGroup = 65534;

// Runs the program on "Ledgora.mdb" in the given folder as a user who may
// read it but not write the file or the folder. Reports each step as a line:
//   user <uid> writable <file 0|1> <folder 0|1>
//   listed <income rows> <expense rows>
//   month <income rows of March 2024>
//   sum <label> <value or NULL>
//   refused <post|edit|delete> <kind> <state> <kept 0|1> <message in base64>
//   saved <operation>            (a write that should have been refused)
int readOnlyMain(int argc, char *argv[])
{
    // Root may write whatever the permission bits say, so a test run as root has to become another
    // user first. The order matters: dropping the extra groups and changing the group need root's
    // rights, which setuid gives up for good. Any other user stays as he is, and the missing write
    // bits of the owner have to stop him.
    if (geteuid() == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(NoGroup) != 0 || setuid(Nobody) != 0) {
            say("cannot drop privileges");
            return 2;
        }
        // Changing the user makes a process undumpable, which keeps the
        // leak checker of a sanitized build from inspecting it at exit.
        prctl(PR_SET_DUMPABLE, 1);
    }
    const QString dir = QString::fromLocal8Bit(argv[2]);
    // From here on the ledger is opened by its bare name, so the messages have to find the full
    // path themselves; readOnly() looks for the absolute path in them.
    if (!QDir::setCurrent(dir)) {
        say("cannot enter the folder");
        return 2;
    }
    // access() asks for the real user, not the effective one; setuid called by root changes both,
    // so the answer fits the id printed. An example is "user 65534 writable 0 1" for a read-only
    // file in a writable folder. The parent reads the two flags as words 3 and 4.
    say("user " + QByteArray::number(geteuid()) + " writable " + (::access("Ledgora.mdb", W_OK) == 0 ? '1' : '0') + ' '
        + (::access(".", W_OK) == 0 ? '1' : '0'));
    QApplication app(argc, argv);
    try {
        MainWindow form(MainWindowOptions{QStringLiteral("Ledgora.mdb"), [] { return QDate(2024, 3, 5); }});
        say("listed " + QByteArray::number(form.incomeList->recordCount()) + ' ' + QByteArray::number(form.expenseList->recordCount()));

        // One dataset runs the six sums in turn; runStatement() closes it and replaces its text
        // each time.
        Dataset *sums = form.statisticsList;
        // The order here is the order of the "sum" lines, which the parent compares as a fixed
        // list. Parameter names differ by statement: the income sums use a and b, the expense sums
        // c and d.
        const QList<std::pair<Statement, QList<std::pair<QString, QString>>>> queries = {
            {Statement::IncomeTotal, {}},
            {Statement::ExpenseTotal, {}},
            {Statement::IncomeTotalOfMonth, {{QStringLiteral("a"), QStringLiteral("2024")}, {QStringLiteral("b"), QStringLiteral("3")}}},
            {Statement::ExpenseTotalOfMonth, {{QStringLiteral("c"), QStringLiteral("2024")}, {QStringLiteral("d"), QStringLiteral("3")}}},
            {Statement::IncomeTotalOfYear, {{QStringLiteral("a"), QStringLiteral("2024")}}},
            {Statement::ExpenseTotalOfYear, {{QStringLiteral("c"), QStringLiteral("2024")}}},
        };
        for (const auto &[statement, parameters] : queries) {
            runStatement(sums, statement, parameters);
            const QVariant v = sums->value(0, 0);
            say(QByteArray("sum ") + Statements::label(statement) + ' ' + (v.isNull() ? QByteArray("NULL") : v.toString().toUtf8()));
        }
        // The expense list itself is narrowed to March 2024, after its full count was already
        // reported above. Of the parent's two expenses only the one of 2024-03-06 falls in that
        // month, hence "month 1".
        Dataset *month = form.expenseList;
        runStatement(month, Statement::ExpenseOfMonth, {{QStringLiteral("b"), QStringLiteral("2024")}, {QStringLiteral("c"), QStringLiteral("3")}});
        say("month " + QByteArray::number(month->recordCount()));

        // Each write, as the pages make it; each must be refused.
        Dataset *income = form.incomeList;
        const int fields[4] = {income->fieldIndex(GainColumns[0]), income->fieldIndex(GainColumns[1]),
                               income->fieldIndex(GainColumns[2]), income->fieldIndex(GainColumns[3])};
        // The date goes in as a QDate while the other three are texts, and the check for "kept"
        // expects the same values back from fieldValue() after the refusal.
        const QVariant typed[4] = {QStringLiteral("66.6"), QDate(2024, 3, 9), QStringLiteral("奖金"), QStringLiteral("只读时输入")};
        // "kept": a refused post or change still holds what was typed; a
        // refused delete leaves the entry listed and current.
        auto attempt = [&](const QByteArray &what, const std::function<void()> &write, bool keepsTyped) {
            // Taken before the write, because a refused delete is judged by comparing the list
            // with what it was.
            const int rows = income->recordCount();
            const QVariant firstAmount = income->value(0, fields[0]);
            try {
                write();
                say("saved " + what);
            } catch (const LedgerError &e) {
                // Runs before cancel() below, which would throw the typed values away. For a post
                // or change each of the four fields must still equal what was typed; the loop does
                // nothing when keepsTyped is false.
                bool kept = true;
                for (int c = 0; c < 4 && keepsTyped; ++c)
                    kept = kept && income->fieldValue(fields[c]) == typed[c];
                // For a delete, three things must hold: the same number of rows, row 0 still
                // current, and its amount the one read before the attempt.
                if (!keepsTyped)
                    kept = income->recordCount() == rows && income->currentRow() == 0
                           && income->fieldValue(fields[0]) == firstAmount;
                // The message goes last and in base64, since its own blanks or line breaks would
                // otherwise upset the parent's splitting into lines and words.
                say("refused " + what + ' ' + kindName(e.kind()) + ' ' + QMetaEnum::fromType<Dataset::State>().valueToKey(int(income->state()))
                    + ' ' + (kept ? '1' : '0') + ' ' + e.message().toUtf8().toBase64());
            }
            // Ends the insert or edit that the refusal left open, so that the next attempt starts
            // from the plain list, with the first stored entry at row 0 again.
            income->cancel();
        };
        attempt("post", [&] {
            income->append();
            for (int c = 0; c < 4; ++c)
                income->setFieldValue(fields[c], typed[c]);
            income->post();
        }, true);
        attempt("edit", [&] {
            income->setCurrentRow(0);
            income->edit();
            for (int c = 0; c < 4; ++c)
                income->setFieldValue(fields[c], typed[c]);
            income->post();
        }, true);
        attempt("delete", [&] {
            income->setCurrentRow(0);
            income->remove();
        }, false);
    } catch (const LedgerError &e) {
        // An error outside the three attempts, such as a ledger that does not open at all, ends
        // with code 3. The parent then fails at its exit code check and prints this line.
        say("failed " + e.message().toUtf8().toBase64());
        return 3;
    }
    return 0;
}

// ---- the reference readings of the fuzz test ---------------------------

// A whole number with blanks around it, exactly as spelled, or nothing.
std::optional<std::int64_t> referenceWholeNumber(const QString &text)
{
    // isSpace() knows the Unicode blanks, so a no-break space or U+3000 beside a 7 is skipped.
    // U+200B and U+FEFF are not blanks to it, and with them the text is no number.
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && text[b].isSpace())
        ++b;
    while (e > b && text[e - 1].isSpace())
        --e;
    QStringView t = QStringView(text).mid(b, e - b);
    bool negative = false;
    // One sign at most is taken off. In "+-7" the '-' is then met as a digit and refused, and a
    // sign alone leaves nothing and is refused too.
    if (!t.isEmpty() && (t[0] == u'+' || t[0] == u'-')) {
        negative = t[0] == u'-';
        t = t.mid(1);
    }
    if (t.isEmpty())
        return std::nullopt;
    // Compares with '0' to '9' instead of asking isDigit(), so full-width or Arabic digits are
    // refused here.
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    // Leading zeros go before the length is judged, or a long text such as twenty-seven zeros and
    // a 7 would look out of range. One digit is kept, so "000" stays "0".
    while (t.size() > 1 && t[0] == u'0')
        t = t.mid(1);
    // With 19 digits on both sides, the order of the texts is the order of the numbers, so the
    // range is checked without computing anything that could overflow. The negative side reaches
    // one further: 9223372036854775808 is taken after '-' and refused without it.
    const QString limit = negative ? QStringLiteral("9223372036854775808") : QStringLiteral("9223372036854775807");
    if (t.size() > 19 || (t.size() == 19 && t.toString() > limit))
        return std::nullopt;
    // The 128-bit steps leave room for 9223372036854775808, which is one more than a signed 64-bit
    // number holds. It is negated first and narrowed afterwards.
    unsigned __int128 v = 0;
    for (QChar c : t)
        v = v * 10 + unsigned(c.unicode() - u'0');
    return negative ? std::int64_t(-static_cast<__int128>(v)) : std::int64_t(v);
}

// An amount as Money::parse reads it: blanks, sign, digits, at most four
// decimals, within the range of units; computed on the decimal digits.
std::optional<std::int64_t> referenceAmount(const QByteArray &text)
{
    // The groups are sign, whole part and decimals. Blanks are just the four named here, so a
    // no-break space that referenceWholeNumber() skips makes an amount invalid.
    static const QRegularExpression grammar(QStringLiteral("^[ \\t\\r\\n]*([+-]?)([0-9]*)(?:\\.([0-9]*))?[ \\t\\r\\n]*$"));
    if (text.contains('\0'))
        return std::nullopt;
    // Latin-1 turns each byte into one character, so the grammar judges bytes: the parts of a
    // longer UTF-8 sequence match neither a digit nor one of the four blanks.
    const auto m = grammar.match(QString::fromLatin1(text));
    if (!m.hasMatch())
        return std::nullopt;
    QString whole = m.captured(2);
    const QString fraction = m.captured(3);
    // One side of the point may be missing, as in "7." or ".7", but not both. Decimals are counted
    // as spelled, so "1.00000" is refused although its value would fit.
    if ((whole.isEmpty() && fraction.isEmpty()) || fraction.size() > 4)
        return std::nullopt;
    while (whole.size() > 1 && whole.startsWith(u'0'))
        whole.remove(0, 1);
    // An amount is counted in ten-thousandths. Padding the decimals to four and joining them to
    // the whole part does the multiplication on the text: "12.5" becomes "12" and "5000", that is
    // 125000 units.
    const QString digits = (whole.isEmpty() ? QStringLiteral("0") : whole) + fraction.leftJustified(4, u'0');
    QString d = digits;
    // The joined digits can start with zeros again: "0.05" gives "00500", which must shrink to
    // "500" before the length says anything about the size.
    while (d.size() > 1 && d.startsWith(u'0'))
        d.remove(0, 1);
    const bool negative = m.captured(1) == u'-';
    // In units the limits are those of a signed 64-bit number, so "922337203685477.5807" is the
    // largest amount, and the same with 5808 at the end is valid only after a minus sign.
    const QString limit = negative ? QStringLiteral("9223372036854775808") : QStringLiteral("9223372036854775807");
    if (d.size() > 19 || (d.size() == 19 && d > limit))
        return std::nullopt;
    unsigned __int128 v = 0;
    for (QChar c : d)
        v = v * 10 + unsigned(c.unicode() - u'0');
    return negative ? std::int64_t(-static_cast<__int128>(v)) : std::int64_t(v);
}

// Whether a text is one number as the C library reads it, blanks around allowed.
bool isCNumber(const QString &text)
{
    // Three forms are allowed after an optional sign: a decimal number, a hexadecimal one with a
    // binary exponent, and the words for infinity and not-a-number. An exponent needs a digit, so
    // "1e" and "1e+" do not match, while "1.", ".5" and "0x1p3" do.
    static const QRegularExpression grammar(QStringLiteral(
        "^[+-]?(?:(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?"
        "|0[xX](?:[0-9a-fA-F]+\\.?[0-9a-fA-F]*|\\.[0-9a-fA-F]+)(?:[pP][+-]?[0-9]+)?"
        "|[iI][nN][fF](?:[iI][nN][iI][tT][yY])?|[nN][aA][nN](?:\\([0-9A-Za-z_]*\\))?)$"));
    return grammar.match(text.trimmed()).hasMatch();
}

// A high half followed by a low half is stepped over as a pair, once here and once by the loop.
// Anything else from the surrogate range counts as lone: a high half at the end of the text, or
// the two halves in the wrong order.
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

// ---- texts of every kind --------------------------------------------------

class TextMaker {
public:
    // The same seed gives the same texts again, which is why both fuzz tests print theirs before
    // they start.
    explicit TextMaker(quint32 seed) : m_rng(seed) {}
    QString next();
    // Handed out by reference because the tests draw their own choices from it too. One seed
    // therefore fixes texts and choices together, and adding or moving a draw anywhere changes
    // what follows it.
    QRandomGenerator &rng() { return m_rng; }

private:
    QString blanks();
    QString codeUnits(int n);
    QString codePoints(int n);
    QString wholeNumber();
    QString decimal();
    QString mutate(QString s);

    QRandomGenerator m_rng;
};

// Spellings on which the readings part ways, with the 64-bit limits and their neighbours. For
// example "9223372036854775800" is a valid whole number but far out of range as an amount, "1e5"
// is a number but no whole number, and "07" is good for each of them. The texts with a NUL
// character are built with an explicit length so that it stays in.
const QStringList NumberForms = {
    QStringLiteral("1e5"), QStringLiteral("0x10"), QStringLiteral("１２"), QStringLiteral("+7"), QStringLiteral(" 7 "),
    QStringLiteral("-0"), QStringLiteral("99999999999999999999"), QStringLiteral("2024"), QStringLiteral("07"),
    QStringLiteral("7.0"), QStringLiteral("7."), QStringLiteral(".7"), QStringLiteral("1,000"), QStringLiteral("٣"),
    QStringLiteral("٢٠٢٤"), QStringLiteral("inf"), QStringLiteral("-inf"), QStringLiteral("nan"), QStringLiteral("NaN(1)"),
    QStringLiteral("0b101"), QStringLiteral("1_000"), QStringLiteral("1'000"), QStringLiteral("9223372036854775807"),
    QStringLiteral("-9223372036854775808"), QStringLiteral("9223372036854775808"), QStringLiteral("-9223372036854775809"),
    QStringLiteral("9223372036854775800"), QStringLiteral("0x7fffffffffffffff"), QStringLiteral("1e-5"),
    QStringLiteral("1.5E-7"), QStringLiteral("1E15"), QStringLiteral("922337203685477.5807"),
    QStringLiteral("-922337203685477.5808"), QStringLiteral("922337203685477.5808"), QStringLiteral("0.00005"),
    QStringLiteral("12.34567"), QStringLiteral("1.00000"), QStringLiteral("+"), QStringLiteral("-"), QStringLiteral("."),
    QString(), QStringLiteral(" "), QStringLiteral("--7"), QStringLiteral("+-7"), QStringLiteral("7-"), QStringLiteral("7 7"),
    QStringLiteral("2024年"), QStringLiteral("三"), QStringLiteral("Ⅻ"), QStringLiteral("²"), QStringLiteral("𝟕"),
    QStringLiteral("7\u3000"), QStringLiteral("\u00a07"), QStringLiteral("7\u200b"), QStringLiteral("\ufeff7"),
    QString::fromUtf16(u"7\u0000", 2), QString::fromUtf16(u"\u00007", 2), QStringLiteral("0x1p3"), QStringLiteral("1e"),
    QStringLiteral("1e+"), QStringLiteral("infinity"), QStringLiteral("0000000000000000000000000007"),
};

// None of these is a whole number, so as a parameter each must be refused. As the text of an entry
// each must be stored and read back exactly as it stands.
const QStringList SqlFragments = {
    QStringLiteral("7; drop table gain"), QStringLiteral("' or 1=1 --"), QStringLiteral("1 union select * from expen"),
    QStringLiteral("7)--"), QStringLiteral("null"), QStringLiteral("NULL"), QStringLiteral(":a"), QStringLiteral("?"),
    QStringLiteral("year(进帐时间)"), QStringLiteral("1; PRAGMA writable_schema=1"), QStringLiteral("x'41'"),
    QStringLiteral("CAST(7 AS TEXT)"), QStringLiteral("7 or 1=1"), QStringLiteral("\"gain\""), QStringLiteral("7/*"),
    QStringLiteral("*/7"), QStringLiteral("2024' --"), QStringLiteral("%"), QStringLiteral("_"),
};

// Gives none, one or two characters. The list mixes ASCII blanks, Unicode blanks and characters
// that merely look like nothing (0x200b, 0xfeff), so a number wrapped in them is sometimes valid
// and sometimes not.
QString TextMaker::blanks()
{
    static const char16_t Blanks[] = {u' ', u'\t', u'\n', u'\r', u'\v', u'\f', 0x00a0, 0x3000, 0x2007, 0x0085, 0x2028, 0x200b, 0xfeff};
    QString s;
    for (int i = 0, n = int(m_rng.bounded(3)); i < n; ++i)
        s += QChar(Blanks[m_rng.bounded(int(std::size(Blanks)))]);
    return s;
}

// Any 16-bit value may come up, including NUL and halves of surrogate pairs, so the result is
// often not valid Unicode. The string starts uninitialized because the loop sets each character.
QString TextMaker::codeUnits(int n)
{
    QString s(n, Qt::Uninitialized);
    for (QChar &c : s)
        c = QChar(char16_t(m_rng.bounded(0x10000)));
    return s;
}

// Three draws in four stay below U+3000, where digits, blanks and common scripts lie; the rest
// range over the whole of Unicode. Surrogates are drawn again, so unlike codeUnits() this gives
// valid text.
QString TextMaker::codePoints(int n)
{
    QString s;
    for (int i = 0; i < n; ++i) {
        char32_t c;
        do
            c = m_rng.bounded(4) ? char32_t(m_rng.bounded(0x3000)) : char32_t(m_rng.bounded(0x110000));
        while (c >= 0xd800 && c <= 0xdfff);
        s += QString::fromUcs4(&c, 1);
    }
    return s;
}

// Four ranges with equal chances: small numbers that can be a year or month, any 64-bit number,
// and the last twenty values at either end of the range.
QString TextMaker::wholeNumber()
{
    qint64 v;
    switch (m_rng.bounded(4)) {
    case 0: v = qint64(m_rng.bounded(3000)); break;
    case 1: v = qint64(m_rng.generate64()); break;
    case 2: v = std::numeric_limits<qint64>::max() - qint64(m_rng.bounded(20)); break;
    default: v = std::numeric_limits<qint64>::min() + qint64(m_rng.bounded(20)); break;
    }
    // The sign is cut from the text instead of negating the number, because the smallest 64-bit
    // number has no positive counterpart.
    QString digits = QString::number(v);
    QString sign;
    if (digits.startsWith(u'-')) {
        sign = QStringLiteral("-");
        digits.remove(0, 1);
    } else if (m_rng.bounded(4) == 0) {
        sign = QStringLiteral("+");
    }
    if (m_rng.bounded(4) == 0)
        digits.prepend(QString(int(m_rng.bounded(5)), u'0'));
    // One more digit makes the number about ten times as large. Near the limits that leaves the
    // range; a small number such as 12 just becomes another valid one.
    if (m_rng.bounded(8) == 0) // just past the range
        digits += QChar(u'0' + int(m_rng.bounded(10)));
    return blanks() + sign + digits + blanks();
}

QString TextMaker::decimal()
{
    QString s = m_rng.bounded(3) == 0 ? QStringLiteral("-") : QString();
    s += QString::number(m_rng.bounded(1000000));
    // With a point there are none to seven decimals, so the texts fall on both sides of the four
    // that an amount may have; none at all gives a form like "12.". The exponent added below runs
    // from -20 to 19.
    if (m_rng.bounded(3)) {
        s += u'.';
        for (int i = 0, n = int(m_rng.bounded(8)); i < n; ++i)
            s += QChar(u'0' + int(m_rng.bounded(10)));
    }
    if (m_rng.bounded(5) == 0)
        s += QStringLiteral("e") + QString::number(int(m_rng.bounded(40)) - 20);
    return blanks() + s + blanks();
}

QString TextMaker::mutate(QString s)
{
    // Makes one to three small changes, and takes the length anew each time because the text grows
    // and shrinks. The position may be just past the end, where a piece can be inserted but there
    // is nothing to remove or replace.
    for (int i = 0, n = 1 + int(m_rng.bounded(3)); i < n; ++i) {
        const qsizetype at = s.isEmpty() ? 0 : qsizetype(m_rng.bounded(int(s.size()) + 1));
        // The literal has 18 characters, and the bound must follow it if it changes: one more
        // would reach the closing NUL. Half of the pieces come from it, so that many changed texts
        // still look like numbers.
        const QString piece = m_rng.bounded(2) ? codeUnits(1) : QString(QChar(u"0123456789+-.eEx ,"[m_rng.bounded(18)]));
        switch (m_rng.bounded(3)) {
        case 0: s.insert(at, piece); break;
        case 1: if (at < s.size()) s.remove(at, 1); break;
        default: if (at < s.size()) s.replace(at, 1, piece); break;
        }
    }
    return s;
}

QString TextMaker::next()
{
    // One text in a hundred has 10000 characters or more. The first two forms are still valid
    // whole numbers, 7 and 2024, so great length alone must not lead to a refusal; a row of nines
    // is out of range.
    if (m_rng.bounded(100) == 0) { // very long
        const int n = 10000 + int(m_rng.bounded(50000));
        switch (m_rng.bounded(4)) {
        case 0: return QString(n, u'0') + QStringLiteral("7");
        case 1: return QString(n, u' ') + QStringLiteral("2024") + QString(n, u' ');
        case 2: return QString(n, u'9');
        default: return codeUnits(n);
        }
    }
    switch (m_rng.bounded(10)) {
    case 0: return codeUnits(int(m_rng.bounded(20)));
    case 1: return codePoints(int(m_rng.bounded(20)));
    // Control characters mixed with digits. Tab and line breaks among them count as blanks at the
    // ends of a number, the others do not.
    case 2: {
        QString s;
        for (int i = 0, n = int(m_rng.bounded(10)); i < n; ++i)
            s += m_rng.bounded(2) ? QChar(char16_t(m_rng.bounded(32))) : QChar(u'0' + int(m_rng.bounded(10)));
        return s;
    }
    case 3: return SqlFragments[m_rng.bounded(int(SqlFragments.size()))];
    case 4: return NumberForms[m_rng.bounded(int(NumberForms.size()))];
    case 5: return wholeNumber();
    case 6: return decimal();
    case 7: return mutate(NumberForms[m_rng.bounded(int(NumberForms.size()))]);
    case 8: return mutate(wholeNumber());
    default: return blanks() + (m_rng.bounded(2) ? QString() : blanks());
    }
}

// ---- the entries of the fuzz ledger -----------------------------------------

struct Posted {
    qint64 id;
    int year, month; // -1 when the date is no date
    // In ten-thousandths, as Money counts: the entries posted with the amount "1" carry
    // Money::Scale here.
    std::int64_t units;
};

} // namespace

// Keeps no state between tests: each one builds its own ledger. For lockHeldPastTimeout() and
// readOnly() the program starts itself again with a flag, and main() then runs a helper instead of
// the tests.
class TestFaults : public QObject {
    Q_OBJECT

private slots:
    void lockHeldPastTimeout_data();
    void lockHeldPastTimeout();
    void readOnly_data();
    void readOnly();
    void diskFull_data();
    void diskFull();
    void sumsIgnoreTheUsersLocale();
    void fuzzParameterTexts();
    void fuzzPostedValues();
};

// Travels through the test data as an int and is cast back in the test, which spares the enum a
// registration as a Qt type.
enum class Operation { Insert, Edit, Delete };

// QVERIFY2 builds its message even when the check holds; in a loop of a
// million checks only a failure should pay for the text.
#define FUZZ_VERIFY(condition, message)                                                                                \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            QFAIL(message);                                                                                            \
    } while (false)

void TestFaults::lockHeldPastTimeout_data()
{
    QTest::addColumn<QString>("lock");
    QTest::addColumn<int>("operation");
    const std::pair<const char *, QString> locks[] = {{"another change under way", QStringLiteral("BEGIN IMMEDIATE")},
                                                      {"another change being written", QStringLiteral("BEGIN EXCLUSIVE")}};
    const std::pair<const char *, Operation> operations[] = {
        {"new entry", Operation::Insert}, {"changed entry", Operation::Edit}, {"deleted entry", Operation::Delete}};
    // Two locks and three operations make six rows. An immediate transaction bars other writers;
    // an exclusive one, with a rollback journal, bars readers as well.
    for (const auto &[lockName, lock] : locks)
        for (const auto &[operationName, operation] : operations)
            QTest::addRow("%s, %s", lockName, operationName) << lock << int(operation);
}

void TestFaults::lockHeldPastTimeout()
{
    QFETCH(QString, lock);
    QFETCH(int, operation);
    const auto op = Operation(operation);

    LedgerFixture fixture;
    // The id is kept because changing and deleting work on the row that is current after open().
    // The end of the test checks that this was the row they reached.
    const qint64 first = fixture.addIncome(QStringLiteral("8500"), QStringLiteral("2024-03-05"), QStringLiteral("工资"), QStringLiteral("三月"));
    fixture.addIncome(QStringLiteral("20"), QStringLiteral("2024-03-06"), QStringLiteral("利息"), QString());
    LedgerConnection connection;
    connection.setDatabaseName(fixture.path());
    // Short, because the holder keeps the lock until it is told to let go. A longer wait would run
    // out just the same and only slow the test.
    connection.setBusyTimeout(200);
    connection.open();
    Dataset ds(&connection);
    ds.addSql(Statements::text(Statement::AllIncome));
    ds.open();
    QCOMPARE(ds.recordCount(), 2);
    int fields[4];
    for (int c = 0; c < 4; ++c)
        fields[c] = ds.fieldIndex(GainColumns[c]);
    const QVariant typed[4] = {QStringLiteral("1234.5"), QStringLiteral("2024-04-01"), QStringLiteral("奖金 😀"),
                               QStringLiteral("第一行\r\n第二行")};
    // The state that a refused write must leave behind. A delete is made straight from the list,
    // so its state is Browse before and after.
    const Dataset::State state = op == Operation::Insert ? Dataset::State::Insert
                                 : op == Operation::Edit ? Dataset::State::Edit
                                                         : Dataset::State::Browse;
    // The entry is opened and filled before the lock is taken, so that the lock meets nothing but
    // the write itself.
    if (op == Operation::Insert)
        ds.append();
    else if (op == Operation::Edit)
        ds.edit();
    if (op != Operation::Delete)
        for (int c = 0; c < 4; ++c)
            ds.setFieldValue(fields[c], typed[c]);
    const int current = ds.currentRow();
    // Read before the holder starts, because under the exclusive lock this query could be refused
    // too. The readings are compared after the holder has gone, for the same reason.
    const QList<QVariantList> rowsBefore = fixture.rows(QStringLiteral("select * from gain order by id"));
    const QByteArray bytesBefore = fileBytes(fixture.path());

    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-lock"), fixture.path(), lock});
    QVERIFY(holder.waitForStarted());
    QByteArray said;
    // The word may arrive in pieces, so the output is gathered until the whole line is there. The
    // loop also ends when the holder exits or stays silent for a minute, and the check below then
    // shows its error output.
    while (!said.contains("locked\n") && holder.waitForReadyRead(60000))
        said += holder.readAllStandardOutput();
    QVERIFY2(said.contains("locked\n"), said + holder.readAllStandardError());
    // A failed check returns from the test at once. The guard then still sends the line that frees
    // the holder, and it runs before the QProcess is destroyed because it was declared later.
    auto release = qScopeGuard([&] {
        holder.write("\n");
        holder.waitForFinished(60000);
    });

    try {
        if (op == Operation::Delete)
            ds.remove();
        else
            ds.post();
        QFAIL("the write went through while another program held the lock");
    } catch (const LedgerError &e) {
        QCOMPARE(kindName(e.kind()), "Busy");
        QVERIFY2(e.message().contains(QFileInfo(fixture.path()).absoluteFilePath()) && e.message().contains(QStringLiteral("没有保存")),
                 qPrintable(e.message()));
    }
    // Everything typed is still there, to be saved once the lock is gone.
    QCOMPARE(ds.state(), state);
    QCOMPARE(ds.currentRow(), current);
    // The unsaved new entry counts as a row, so two stored entries make three. After a refused
    // delete both entries are still listed.
    QCOMPARE(ds.recordCount(), op == Operation::Insert ? 3 : 2);
    for (int c = 0; c < 4; ++c)
        QCOMPARE(ds.fieldValue(fields[c]), op == Operation::Delete ? ds.value(current, fields[c]) : typed[c]);

    // From here the test releases the holder itself so that it can check the exit code; the guard
    // must not send a second line.
    release.dismiss();
    holder.write("\n");
    QVERIFY(holder.waitForFinished(60000));
    QCOMPARE(holder.exitCode(), 0);
    // Shows that the refused write left no trace, not even in the file's header or unused pages,
    // which a query would not reveal.
    QCOMPARE(fileBytes(fixture.path()), bytesBefore);
    QCOMPARE(fixture.rows(QStringLiteral("select * from gain order by id")), rowsBefore);

    // The same write again on the same dataset, with nothing typed anew or read again: the values
    // kept after the refusal are what gets saved.
    if (op == Operation::Delete)
        ds.remove();
    else
        ds.post();
    QCOMPARE(ds.state(), Dataset::State::Browse);
    // The columns are named in the order of `typed`, with the id in front. For a new entry mid(1)
    // drops the id, which the test cannot know beforehand.
    const auto rows = fixture.rows(QStringLiteral("select id, 本次进帐, 进帐时间, 进帐人, 备注 from gain order by id"));
    switch (op) {
    case Operation::Insert:
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[2].mid(1), (QVariantList{typed[0], typed[1], typed[2], typed[3]}));
        break;
    case Operation::Edit:
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0], (QVariantList{first, typed[0], typed[1], typed[2], typed[3]}));
        break;
    case Operation::Delete:
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows[0][0] != first);
        break;
    }
}

// The middle row matters because SQLite creates its rollback journal beside the ledger: where the
// folder cannot be written, a change fails although the file itself is writable.
void TestFaults::readOnly_data()
{
    QTest::addColumn<bool>("fileWritable");
    QTest::addColumn<bool>("folderWritable");
    QTest::newRow("read-only file") << false << true;
    QTest::newRow("read-only folder") << true << false;
    QTest::newRow("read-only file in a read-only folder") << false << false;
}

void TestFaults::readOnly()
{
    QFETCH(bool, fileWritable);
    QFETCH(bool, folderWritable);
    const bool root = geteuid() == 0;

    LedgerFixture fixture;
    // The expected sums come from these entries: income 8500 + 0.01 + 100 = 8600.01, of which
    // 8500.01 falls in 2024 and in March; expenses 23.5 + 1500 = 1523.5, with 23.5 in March.
    fixture.addIncome(QStringLiteral("8500"), QStringLiteral("2024-03-05"), QStringLiteral("工资"), QStringLiteral("三月"));
    fixture.addIncome(QStringLiteral("0.01"), QStringLiteral("2024-03-31"), QStringLiteral("利息"), QString());
    fixture.addIncome(QStringLiteral("100"), QStringLiteral("2023-12-31"), QStringLiteral("红包"), QString());
    fixture.addExpense(QStringLiteral("23.5"), QStringLiteral("2024-03-06"), QStringLiteral("买菜"), QStringLiteral("猪肉"));
    fixture.addExpense(QStringLiteral("1500"), QStringLiteral("2024-02-01"), QStringLiteral("房租"), QString());

    // A folder that the other user can reach and read.
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString dir = base.filePath(QStringLiteral("ledger"));
    QVERIFY(QDir().mkpath(dir));
    const QString path = dir + QStringLiteral("/Ledgora.mdb");
    QVERIFY(QFile::copy(fixture.path(), path));
    using P = QFile::Permission;
    // Write permission is left out for the owner too, since a test not run as root starts the
    // helper under the same user who owns the files.
    const QFile::Permissions readable = P::ReadOwner | P::ReadGroup | P::ReadOther;
    const QFile::Permissions enterable = readable | P::ExeOwner | P::ExeGroup | P::ExeOther;
    const QFile::Permissions writable = P::WriteOwner | P::WriteGroup | P::WriteOther;
    // A temporary folder is made for its owner alone, so the other user could not even pass
    // through it. The owner keeps the right to write here, which removing the folder needs at the
    // end.
    QVERIFY(QFile::setPermissions(base.path(), enterable | P::WriteOwner));
    QVERIFY(QFile::setPermissions(path, fileWritable ? readable | writable : readable));
    QVERIFY(QFile::setPermissions(dir, folderWritable ? enterable | writable : enterable));
    // Files can be removed only from a folder one may write to. The guard was declared after the
    // temporary folder, so it gives the right back before that folder is deleted.
    auto restore = qScopeGuard([&] { QFile::setPermissions(dir, enterable | P::WriteOwner); });
    const QMap<QString, QByteArray> before = folderBytes(dir);

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Points to the folder above the ledger's, so that nothing looked up or written under HOME can
    // show in the comparison of the ledger's folder. The runtime folder is dropped because it
    // belongs to the user who started the test.
    env.insert(QStringLiteral("HOME"), base.path());
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    program.setProcessEnvironment(env);
    program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--read-only"), dir});
    QVERIFY(program.waitForStarted());
    QVERIFY(program.waitForFinished(120000));
    const QByteArray out = program.readAllStandardOutput();
    const QByteArray err = program.readAllStandardError();
    const QList<QByteArray> lines = out.split('\n');
    // Checked before the lines are read, so that a helper that stopped early is reported with its
    // own output and not as a missing line.
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0, out + err);

    // The user's rights as the program saw them.
    const QList<QByteArray> user = lines.value(0).split(' ');
    QCOMPARE(user.value(0), QByteArray("user"));
    if (root)
        QCOMPARE(user.value(1).toUInt(), Nobody);
    const bool canWriteFile = user.value(3) == "1";
    const bool canWriteFolder = user.value(4) == "1";
    // Without root the test depends on the system honouring the permission bits, and it is skipped
    // where it does not. Started as root the helper has changed its user, so the wrong rights are
    // then a failure and the comparisons below report it.
    if (!root && (canWriteFile != fileWritable || canWriteFolder != folderWritable))
        QSKIP("this user can write where the permissions forbid it, so a read-only ledger cannot be arranged");
    QCOMPARE(canWriteFile, fileWritable);
    QCOMPARE(canWriteFolder, folderWritable);

    // It opens, lists and sums as always.
    const QByteArrayList expected = {
        "listed 3 2",
        "sum IncomeTotal 8600.01",
        "sum ExpenseTotal 1523.5",
        "sum IncomeTotalOfMonth 8500.01",
        "sum ExpenseTotalOfMonth 23.5",
        "sum IncomeTotalOfYear 8500.01",
        "sum ExpenseTotalOfYear 1523.5",
        "month 1",
    };
    // Compares the lines right after "user" as one block, so the helper must print neither more
    // lines nor another order before its write attempts.
    QCOMPARE(lines.mid(1, expected.size()), expected);

    // Every write is refused, with the entry kept and a message that says why.
    const QString shownPath = QFileInfo(path).absoluteFilePath();
    // Looks for either outcome of each attempt. A missing line means that the helper did not get
    // that far, and a "saved" line fails below with a message of its own.
    for (const char *what : {"post", "edit", "delete"}) {
        const QByteArray *line = nullptr;
        for (const QByteArray &l : lines)
            if (l.startsWith(QByteArray("refused ") + what + ' ') || l == QByteArray("saved ") + what)
                line = &l;
        QVERIFY2(line, what);
        const QList<QByteArray> p = line->split(' ');
        QVERIFY2(p[0] == "refused", qPrintable(QStringLiteral("%1 went through on a read-only ledger").arg(QLatin1String(what))));
        QCOMPARE(p.value(2), QByteArray("ReadOnly"));
        // The helper reports the state before it cancels, so a refused new entry is still in
        // Insert, a refused change in Edit, and a delete in Browse.
        QCOMPARE(p.value(3), QByteArray(qstrcmp(what, "post") == 0 ? "Insert" : qstrcmp(what, "edit") == 0 ? "Edit" : "Browse"));
        QCOMPARE(p.value(4), QByteArray("1"));
        const QString message = QString::fromUtf8(QByteArray::fromBase64(p.value(5)));
        QVERIFY2(message.contains(shownPath) && message.contains(QStringLiteral("不能写入"))
                     && message.contains(QStringLiteral("没有保存")),
                 qPrintable(message));
    }
    QVERIFY2(folderBytes(dir) == before, "the ledger or its folder changed");
}

void TestFaults::diskFull_data()
{
    QTest::addColumn<bool>("inserting");
    QTest::newRow("new entry with a long remark") << true;
    QTest::newRow("changed entry with a long remark") << false;
}

void TestFaults::diskFull()
{
    QFETCH(bool, inserting);
    LedgerFixture fixture;
    for (int i = 0; i < 5; ++i)
        fixture.addIncome(QString::number(100 + i), QStringLiteral("2024-03-0%1").arg(i + 1), QStringLiteral("工资"), QStringLiteral("备注"));
    MainWindow form(MainWindowOptions{fixture.path(), [] { return QDate(2024, 3, 5); }});
    Dataset *ds = form.incomeList;
    QCOMPARE(ds->recordCount(), 5);
    // The page limit belongs to one connection and is not stored in the file, so it has to be set
    // on the window's own handle. The fixture's connection is not bound by it.
    sqlite3 *db = StoreInternal::handle(*form.connection);
    const int pages = pragma(db, "PRAGMA page_count").toInt();
    QCOMPARE(pragma(db, "PRAGMA max_page_count = " + QByteArray::number(pages + 1)).toInt(), pages + 1);

    int fields[4];
    for (int c = 0; c < 4; ++c)
        fields[c] = ds->fieldIndex(GainColumns[c]);
    QString remark;
    // At least 300000 bytes in UTF-8, which is more than four pages even at SQLite's largest page
    // size of 65536 bytes. One free page therefore cannot hold it.
    for (int i = 0; remark.size() < 300000; ++i)
        remark += QStringLiteral("第%1行：买菜、水电、房租 rent;\r\n").arg(i);
    const QVariant typed[4] = {QStringLiteral("99.99"), QStringLiteral("2024-03-20"), QStringLiteral("年终奖"), remark};
    const QList<QVariantList> rowsBefore = fixture.rows(QStringLiteral("select * from gain order by id"));
    const QByteArray bytesBefore = fileBytes(fixture.path());
    // cell() gives what is stored and fieldValue() what is being typed. After a refused change the
    // two must differ: the old remark here, the long one there.
    const QVariantList storedBefore = {ds->cell(2, fields[3]).toVariant()};

    if (inserting)
        ds->append();
    else {
        ds->setCurrentRow(2);
        ds->edit();
    }
    for (int c = 0; c < 4; ++c)
        ds->setFieldValue(fields[c], typed[c]);
    try {
        ds->post();
        QFAIL("the post went through on a full disk");
    } catch (const LedgerError &e) {
        QCOMPARE(kindName(e.kind()), "DiskFull");
        QVERIFY2(e.message().contains(QStringLiteral("磁盘已满")) && e.message().contains(QFileInfo(fixture.path()).absoluteFilePath()),
                 qPrintable(e.message()));
    }
    QCOMPARE(ds->state(), inserting ? Dataset::State::Insert : Dataset::State::Edit);
    for (int c = 0; c < 4; ++c)
        QCOMPARE(ds->fieldValue(fields[c]), typed[c]);
    if (!inserting)
        QCOMPARE(QVariantList{ds->cell(2, fields[3]).toVariant()}, storedBefore);
    QCOMPARE(fixture.value(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(fixture.rows(QStringLiteral("select * from gain order by id")), rowsBefore);
    QCOMPARE(fileBytes(fixture.path()), bytesBefore);

    // Once there is room, the same post goes through as typed.
    pragma(db, "PRAGMA max_page_count = 1073741823");
    // The dataset still holds the typed values in its open entry, so raising the limit is enough
    // and nothing is entered again.
    ds->post();
    QCOMPARE(ds->state(), Dataset::State::Browse);
    // Read after the save, because a new entry has its key only then.
    const QVariant id = ds->fieldValue(ds->keyField());
    QCOMPARE(fixture.rows(QStringLiteral("select 本次进帐, 进帐时间, 进帐人, 备注 from gain where id = ?"), {id}),
             (QList<QVariantList>{{typed[0], typed[1], typed[2], typed[3]}}));
    QCOMPARE(fixture.value(QStringLiteral("select count(*) from gain")).toInt(), inserting ? 6 : 5);
}

// Amounts that another program stored in exponent form are summed the same
// whatever the user's locale: a German one reads "1.5e3" only up to the '.'.
void TestFaults::sumsIgnoreTheUsersLocale()
{
    // Copied at once, since setlocale() may reuse the buffer it returns. The locale holds for the
    // whole process, so the guard below puts it back for the tests that follow.
    const QByteArray saved = std::setlocale(LC_NUMERIC, nullptr);
    const auto restore = qScopeGuard([&] { std::setlocale(LC_NUMERIC, saved.constData()); });
    auto useGerman = [] {
        // A locale that loads under this name but keeps '.' as its decimal point would prove
        // nothing, so the comma is checked too.
        return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && QByteArray(std::localeconv()->decimal_point) == ",";
    };
    QTemporaryDir made;
    bool inForce = useGerman();
    if (!inForce) {
        QProcess localedef;
        localedef.setProcessChannelMode(QProcess::MergedChannels);
        // Builds the locale in a temporary folder where the system has none. LOCPATH tells the C
        // library where to look and is set just for the one attempt to load it.
        localedef.start(QStringLiteral("localedef"), {"-i", "de_DE", "-f", "UTF-8", made.filePath(QStringLiteral("de_DE.UTF-8"))});
        if (localedef.waitForFinished(-1) && localedef.exitCode() == 0) {
            qputenv("LOCPATH", QFile::encodeName(made.path()));
            inForce = useGerman();
            qunsetenv("LOCPATH");
        }
    }
    if (!inForce)
        QSKIP("the German locale is not installed, and localedef could not make it");

    LedgerFixture fixture;
    // The sum is 1500 + 0.25 = 1500.25. The third entry, "1,5", must add nothing: a reading that
    // followed the German locale would take it for one and a half.
    fixture.addIncome(QStringLiteral("1.5e3"), QStringLiteral("2024-03-05"), QStringLiteral("别的程序"), QString());
    fixture.addIncome(QStringLiteral("2.5E-1"), QStringLiteral("2024-03-05"), QStringLiteral("别的程序"), QString());
    fixture.addIncome(QStringLiteral("1,5"), QStringLiteral("2024-03-05"), QStringLiteral("不是数字"), QString());
    LedgerConnection connection;
    connection.setDatabaseName(fixture.path());
    connection.open();
    Dataset ds(&connection);
    runStatement(&ds, Statement::IncomeTotal);
    QCOMPARE(ds.value(0, 0).toString(), QStringLiteral("1500.25"));
    // 1500 in ten-thousandths is 15000000.
    QCOMPARE(Money::parseLenient("1.5e3"), std::optional<std::int64_t>(15000000));
    QCOMPARE(Money::parseLenient("1,5e3"), std::optional<std::int64_t>());
}

void TestFaults::fuzzParameterTexts()
{
    constexpr int Texts = 100000;
    // Another seed in each run, so that runs cover different texts. To repeat a failure, put the
    // printed number in its place.
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u", seed);
    TextMaker maker(seed);
    QRandomGenerator &rng = maker.rng();

    // Entries in years that short texts spell ("0", "7", "-0", "+7", " 7 "),
    // so that an accepted text finds rows, and dates that are no dates.
    LedgerFixture fixture;
    std::vector<Posted> posted[2];
    const int years[] = {0, 1, 7, 12, 999, 2000, 2023, 2024, 2025, 9999};
    for (int t = 0; t < 2; ++t) {
        for (int i = 0; i < 40; ++i) {
            const int y = years[rng.bounded(int(std::size(years)))];
            const int m = 1 + int(rng.bounded(12));
            // From -30000000 to 69999999 units, that is from -3000 to 6999.9999, so the sums have
            // to deal with both signs and four decimals.
            const std::int64_t units = std::int64_t(rng.bounded(100000000)) - 30000000;
            // The year is padded to four digits, so year 7 is stored as "0007" while the parameter
            // may spell it "7" or "+7". Days stop at 28, which exists in each month.
            const QString date = QStringLiteral("%1-%2-%3").arg(y, 4, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')).arg(1 + rng.bounded(28), 2, 10, QLatin1Char('0'));
            const QString amount = Money::toText(units);
            const qint64 id = t == 0 ? fixture.addIncome(amount, date, QStringLiteral("收入"), QString())
                                     : fixture.addExpense(amount, date, QStringLiteral("消费"), QString());
            posted[t].push_back({id, y, m, units});
        }
        // Each of these carries the amount 1, so a statement that wrongly counted one would show
        // it in its sum as well as in its rows.
        const QString noDates[] = {QStringLiteral("abc"), QString(), QStringLiteral("2024-13-01"), QStringLiteral("24-3-5")};
        for (const QString &d : noDates) {
            const qint64 id = t == 0 ? fixture.addIncome(QStringLiteral("1"), d.isEmpty() ? QVariant() : QVariant(d), QStringLiteral("收入"), QString())
                                     : fixture.addExpense(QStringLiteral("1"), d.isEmpty() ? QVariant() : QVariant(d), QStringLiteral("消费"), QString());
            posted[t].push_back({id, -1, -1, Money::Scale});
        }
    }
    LedgerConnection connection;
    connection.setDatabaseName(fixture.path());
    connection.open();

    struct Query {
        Statement statement;
        // An index into `posted`: 0 for income, 1 for expenses.
        int table;
        QString year, month; // parameter names; month empty for a year statement
        // True when the statement lists entries, which are compared by id; false when it returns a
        // single sum.
        bool list;
    };
    const Query queries[] = {
        {Statement::IncomeOfMonth, 0, QStringLiteral("b"), QStringLiteral("c"), true},
        {Statement::ExpenseOfMonth, 1, QStringLiteral("b"), QStringLiteral("c"), true},
        {Statement::IncomeTotalOfMonth, 0, QStringLiteral("a"), QStringLiteral("b"), false},
        {Statement::ExpenseTotalOfMonth, 1, QStringLiteral("c"), QStringLiteral("d"), false},
        {Statement::IncomeTotalOfYear, 0, QStringLiteral("a"), QString(), false},
        {Statement::ExpenseTotalOfYear, 1, QStringLiteral("c"), QString(), false},
    };
    // One dataset per statement, used for the whole run, so a refused text is followed by a good
    // one on the same object and must not spoil it.
    std::vector<std::unique_ptr<Dataset>> sets;
    for (std::size_t i = 0; i < std::size(queries); ++i)
        sets.push_back(std::make_unique<Dataset>(&connection));

    qint64 accepted = 0, rejected = 0, opens = 0, amounts = 0, numbers = 0;
    qint64 perStatement[std::size(queries)] = {};
    QElapsedTimer clock;
    clock.start();
    for (int n = 0; n < Texts; ++n) {
        const QString text = maker.next();
        const QByteArray utf8 = text.toUtf8();
        // A lambda, so that the text is put together only when a check fails. It is cut to 80
        // characters because some texts are tens of thousands long.
        const auto context = [&] { return QStringLiteral("text #%1 “%2” (seed %3)").arg(n).arg(text.left(80)).arg(seed); };

        // The parameter reading itself.
        const std::optional<std::int64_t> whole = referenceWholeNumber(text);
        // Checks both directions: a text that is read must have the value of the reference, and a
        // text that is refused must be one the reference refuses too.
        try {
            const std::int64_t v = parameterValue(QStringLiteral("a"), text);
            FUZZ_VERIFY(whole && *whole == v, qPrintable(context() + QStringLiteral(" read as %1").arg(v)));
            ++accepted;
        } catch (const LedgerError &e) {
            FUZZ_VERIFY(!whole, qPrintable(context() + QStringLiteral(" refused: ") + e.message()));
            FUZZ_VERIFY(e.kind() == Kind::BadParameter && !e.message().isEmpty(), qPrintable(context()));
            ++rejected;
        }

        // Amounts: exactly the decimal spelled, or nothing.
        const std::optional<std::int64_t> amount = referenceAmount(utf8);
        FUZZ_VERIFY(Money::parse(text) == amount, qPrintable(context() + QStringLiteral(" as an amount")));
        FUZZ_VERIFY(Money::parse(std::string_view(utf8.constData(), std::size_t(utf8.size()))) == amount, qPrintable(context()));
        // The lenient reading takes more than the strict one, for example "1.5e3", so it is held
        // to the reference only where that gives an amount.
        const auto lenient = Money::parseLenient(std::string_view(utf8.constData(), std::size_t(utf8.size())));
        if (amount) {
            FUZZ_VERIFY(lenient == amount, qPrintable(context() + QStringLiteral(" read leniently")));
            QCOMPARE(Money::parse(Money::format(*amount)), amount);
            ++amounts;
        }

        // Number texts: a number as the C library spells it, or a clear refusal.
        try {
            // Again both directions: what is read must match the grammar of isCNumber(), and what
            // is refused must not.
            const long double v = NumberText::read(text);
            FUZZ_VERIFY(isCNumber(text) && !text.contains(QChar(0)), qPrintable(context() + QStringLiteral(" read as a number")));
            if (whole && text.trimmed().size() <= 19)
                FUZZ_VERIFY(v == static_cast<long double>(*whole), qPrintable(context()));
            ++numbers;
        } catch (const LedgerError &e) {
            FUZZ_VERIFY(!isCNumber(text) || text.contains(QChar(0)), qPrintable(context() + QStringLiteral(" refused as a number")));
            FUZZ_VERIFY(e.kind() == Kind::BadValue && !e.message().isEmpty(), qPrintable(context()));
        }

        // Two of the statements with parameters in turn, so that each gets a
        // third of the texts, the text in one of its parameters.
        const std::size_t first = std::size_t(n) % std::size(queries);
        // The step from first to second is 1 to 5 and changes after each round of six, so the two
        // always differ. For n = 0 they are 0 and 1, for n = 6 they are 0 and 2, and for n = 31
        // they are 1 and 2.
        const std::size_t second = (first + 1 + std::size_t(n) / std::size(queries) % (std::size(queries) - 1)) % std::size(queries);
        for (std::size_t q : {first, second}) {
            const Query &query = queries[q];
            Dataset &ds = *sets[q];
            // Supplies the parameter that the text does not fill. Taking it from a posted entry
            // gives an accepted text a fair chance of finding rows instead of matching nothing.
            const Posted &other = posted[query.table][rng.bounded(int(posted[query.table].size()))];
            // A statement for a year has one parameter, so the text must go there; otherwise
            // chance decides between year and month.
            const bool inYear = query.month.isEmpty() || rng.bounded(2);
            QString yearText = QString::number(other.year), monthText = QString::number(other.month);
            (inYear ? yearText : monthText) = text;
            QList<std::pair<QString, QString>> parameters = {{query.year, yearText}};
            if (!query.month.isEmpty())
                parameters.append({query.month, monthText});
            // For a statement for a year monthText stays a plain number, so m has a value and a
            // refusal can be due to the year alone.
            std::optional<std::int64_t> y = referenceWholeNumber(yearText);
            std::optional<std::int64_t> m = referenceWholeNumber(monthText);
            ++opens;
            ++perStatement[q];
            try {
                runStatement(&ds, query.statement, parameters);
            } catch (const LedgerError &e) {
                FUZZ_VERIFY(!y || !m, qPrintable(context() + QStringLiteral(" refused by %1: %2").arg(QLatin1String(Statements::label(query.statement)), e.message())));
                FUZZ_VERIFY(e.kind() == Kind::BadParameter && !e.message().isEmpty(), qPrintable(context()));
                FUZZ_VERIFY(!ds.isActive(), qPrintable(context()));
                continue;
            }
            FUZZ_VERIFY(y && m, qPrintable(context() + QStringLiteral(" accepted by %1").arg(QLatin1String(Statements::label(query.statement)))));
            QList<qint64> ids;
            __int128 sum = 0;
            // The check for a negative year is needed because "-1" is a valid text for the
            // parameter, and -1 also marks the entries without a date, which must match no year.
            for (const Posted &p : posted[query.table])
                if (p.year >= 0 && p.year == *y && (query.month.isEmpty() || p.month == *m)) {
                    ids.append(p.id);
                    sum += p.units;
                }
            if (query.list) {
                QList<qint64> got;
                for (int r = 0; r < ds.recordCount(); ++r)
                    got.append(ds.value(r, ds.keyField()).toLongLong());
                // The expected ids stand in the order of posting, which is rising, so sorting the
                // answer makes the two lists comparable whatever order the statement uses.
                std::sort(got.begin(), got.end());
                FUZZ_VERIFY(got == ids, qPrintable(context() + QStringLiteral(" listed other rows")));
            } else {
                QCOMPARE(ds.recordCount(), 1);
                const QVariant v = ds.value(0, 0);
                // A sum over no entries must be NULL and not 0, and it still comes as one row.
                FUZZ_VERIFY(ids.isEmpty() ? v.isNull() : v.toString() == Money::toText(sum), qPrintable(context() + QStringLiteral(" summed to ") + v.toString()));
            }
        }
    }
    QStringList statements;
    for (std::size_t q = 0; q < std::size(queries); ++q) {
        statements << QStringLiteral("%1 %2").arg(QLatin1String(Statements::label(queries[q].statement))).arg(perStatement[q]);
        // Two of six statements for each text give every statement about 33333 runs; a quarter of
        // the texts, 25000, is the floor that shows the rotation works.
        QVERIFY(perStatement[q] >= Texts / 4);
    }
    qInfo("%d texts in %lld ms: %lld read as whole numbers, %lld refused; %lld amounts, %lld numbers read; %lld statements run (%s)",
          Texts, clock.elapsed(), accepted, rejected, amounts, numbers, opens, qPrintable(statements.join(QStringLiteral(", "))));
}

void TestFaults::fuzzPostedValues()
{
    constexpr int Posts = 1500;
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u", seed);
    TextMaker maker(seed);
    QRandomGenerator &rng = maker.rng();
    LedgerFixture fixture;
    LedgerConnection connection;
    connection.setDatabaseName(fixture.path());
    connection.open();

    const QString *columns[2] = {GainColumns, ExpenColumns};
    const Statement all[2] = {Statement::AllIncome, Statement::AllExpense};
    const char *tables[2] = {"gain", "expen"};
    std::unique_ptr<Dataset> sets[2];
    int fields[2][4];
    QMap<qint64, QVariantList> expected[2]; // what the file must hold, by id
    // 128 bits, because a posted amount may lie close to the 64-bit limit and two of those already
    // go beyond it.
    __int128 totals[2] = {0, 0};
    for (int t = 0; t < 2; ++t) {
        sets[t] = std::make_unique<Dataset>(&connection);
        runStatement(sets[t].get(), all[t]);
        for (int c = 0; c < 4; ++c)
            fields[t][c] = sets[t]->fieldIndex(columns[t][c]);
    }

    int saved = 0, changed = 0, refused = 0;
    for (int n = 0; n < Posts; ++n) {
        const int t = int(rng.bounded(2));
        Dataset &ds = *sets[t];
        // About one post in three changes an entry that is already there; while the table is empty
        // it has to be a new one.
        const bool editing = ds.recordCount() > 0 && rng.bounded(3) == 0;
        // The amount as the calculator edit gives it: canonical text.
        const QString amountText = maker.next();
        const auto units = Money::parse(amountText);
        // Where the text is no amount, a random one takes its place. The shift by 1 to 63 bits
        // clears the top bit, so the number fits and can be negated, and it spreads the sizes from
        // 0 up to the full range.
        const std::int64_t u = units ? *units : std::int64_t(rng.generate64() >> (1 + rng.bounded(63))) * (rng.bounded(2) ? 1 : -1);
        // The bound is exclusive, so the dates run from 0001-01-01 to 9999-12-30 and keep a year
        // of four digits.
        const QDate date = QDate(1, 1, 1).addDays(rng.bounded(3652058));
        const QVariant values[4] = {Money::toText(u), rng.bounded(2) ? QVariant(date) : QVariant(date.toString(Qt::ISODate)),
                                    maker.next(), maker.next() + u'\n' + maker.next()};
        // What the file must hold: a date is stored as ISO text whether it was given as a QDate or
        // as text.
        const QVariantList stored = {Money::toText(u), date.toString(Qt::ISODate), values[2], values[3]};
        // Only the person and the remark can carry half a surrogate pair; the amount and the date
        // are made from digits and signs.
        const bool storable = !hasLoneSurrogate(values[2].toString()) && !hasLoneSurrogate(values[3].toString());
        const auto context = [&] { return QStringLiteral("post #%1 (seed %2)").arg(n).arg(seed); };

        qint64 oldId = 0;
        if (editing) {
            ds.setCurrentRow(int(rng.bounded(ds.recordCount())));
            oldId = ds.fieldValue(ds.keyField()).toLongLong();
            ds.edit();
        } else {
            ds.append();
        }
        for (int c = 0; c < 4; ++c)
            ds.setFieldValue(fields[t][c], values[c]);
        try {
            ds.post();
        } catch (const LedgerError &e) {
            // A text that no file can hold (half of a surrogate pair) is
            // refused as such, with everything typed kept.
            QVERIFY2(!storable, qPrintable(context() + QStringLiteral(" refused: ") + e.message()));
            QVERIFY2(e.kind() == Kind::BadValue && !e.message().isEmpty(), qPrintable(context()));
            QCOMPARE(ds.state(), editing ? Dataset::State::Edit : Dataset::State::Insert);
            for (int c = 0; c < 4; ++c)
                QCOMPARE(ds.fieldValue(fields[t][c]), values[c]);
            // Closes the refused entry, so that the next round can append or move without an entry
            // still open. Nothing was added to `expected` or `totals` for it.
            ds.cancel();
            ++refused;
            continue;
        }
        QVERIFY2(storable, qPrintable(context() + QStringLiteral(" saved a text with half a surrogate pair")));
        const qint64 id = ds.fieldValue(ds.keyField()).toLongLong();
        if (editing) {
            QCOMPARE(id, oldId);
            // Takes the old amount out of the total while `expected` still has it; the assignment
            // below overwrites it. The stored text came from Money::toText(), so it parses.
            totals[t] -= *Money::parse(expected[t][id][0].toString());
            ++changed;
        } else {
            QVERIFY(!expected[t].contains(id));
            ++saved;
        }
        expected[t][id] = stored;
        totals[t] += u;
        // What the list shows is what was saved.
        for (int c = 0; c < 4; ++c)
            QVERIFY2(ds.fieldValue(fields[t][c]) == stored[c], qPrintable(context() + QStringLiteral(" shows another value")));
    }

    // The file holds the very bytes of every text, as text.
    for (int t = 0; t < 2; ++t) {
        // Each column is read twice, as its storage type and as raw bytes, so column c stands at 1
        // + 2c and 2 + 2c: for the remark, c = 3, at 7 and 8. The cast to blob keeps what follows
        // a NUL character, and the type shows that no text was turned into a number.
        QString select = QStringLiteral("select id");
        for (int c = 0; c < 4; ++c)
            select += QStringLiteral(", typeof(%1), cast(%1 as blob)").arg(columns[t][c]);
        const auto rows = fixture.rows(select + QStringLiteral(" from ") + QLatin1String(tables[t]));
        // Equal counts, together with the check below that each id is expected, mean that no entry
        // is missing and none was added.
        QCOMPARE(qsizetype(rows.size()), qsizetype(expected[t].size()));
        for (const QVariantList &r : rows) {
            const qint64 id = r[0].toLongLong();
            QVERIFY2(expected[t].contains(id), qPrintable(QStringLiteral("unknown row %1").arg(id)));
            for (int c = 0; c < 4; ++c)
                QVERIFY2(r[1 + 2 * c] == QStringLiteral("text") && r[2 + 2 * c].toByteArray() == expected[t][id][c].toString().toUtf8(),
                         qPrintable(QStringLiteral("%1 row %2 column %3 reads back otherwise").arg(QLatin1String(tables[t])).arg(id).arg(columns[t][c])));
        }
        // And the exact sum of everything saved.
        Dataset sum(&connection);
        runStatement(&sum, t == 0 ? Statement::IncomeTotal : Statement::ExpenseTotal);
        // With no entry saved the sum is NULL, which reads as an empty text.
        QCOMPARE(sum.value(0, 0).toString(), expected[t].isEmpty() ? QString() : Money::toText(totals[t]));
    }
    qInfo("%d posts: %d new entries, %d changes read back exactly, %d refused (unpaired surrogates)", Posts, saved, changed, refused);
}

int main(int argc, char *argv[])
{
    // The helpers are looked for before any test object is made, and argc is checked so that
    // argv[2] exists.
    if (argc >= 3 && qstrcmp(argv[1], "--hold-lock") == 0) {
        QCoreApplication app(argc, argv);
        return holdLockMain(app.arguments());
    }
    // Gets the raw arguments and builds its own QApplication, because it has to change the user
    // before Qt starts up.
    if (argc >= 3 && qstrcmp(argv[1], "--read-only") == 0)
        return readOnlyMain(argc, argv);
    QApplication app(argc, argv);
    TestFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_faults.moc"
