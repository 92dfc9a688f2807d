// Ledgora: household income and expense bookkeeping.
#include "commandline.h"
#include "store/jet/jetreaderprocess.h"
#include "store/postgres/pgbackend.h"
#include "store/settings/programsettings.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/ledgerplace.h"
#include "store/transfer/importcommand.h"
#include "ui/common/programicon.h"
#include "ui/common/programname.h"
#include "ui/program/chinesetranslation.h"
#include "ui/program/program.h"
#include "ui/program/startoptions.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QSettings>
#include <QTextStream>

#include <algorithm>
#include <optional>

namespace {

const QCommandLineOption &importOption()
{
    static const QCommandLineOption o(
        QStringLiteral("import"), QStringLiteral("导入一份账单（支付宝、微信支付或 CSV、Excel 文件），不打开窗口。"),
        QStringLiteral("账单"));
    return o;
}

// The ledger of a command without a window: the one the window would open
// (the start options; for the per-user data folder, [ledger] place= of the
// settings), never made when it is missing.
QString ledgerFor(const StartOptions &start)
{
    LedgerPlace place = start.place;
    const QString chosen = ProgramSettings::open()->value(QStringLiteral("ledger/place")).toString();
    if (place.kind == LedgerPlace::Kind::UserData && !chosen.isEmpty())
        place = LedgerPlace::at(QDir::fromNativeSeparators(chosen));
    return place.filePath();
}

// Every option of the program, for reading the command line and for --help.
void describeOptions(QCommandLineParser &parser)
{
    parser.addHelpOption();
    parser.addVersionOption();
    parser.setApplicationDescription(CommandLine::helpText());
    addStartOptions(parser);
    parser.addOption(importOption());
}

// Whether `argument` is one of the options QGuiApplication and QApplication
// take for themselves (-platform, -style, ...), with one dash or two.
bool isWindowSystemOption(QString argument)
{
    static const QStringList names{
        QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
        QStringLiteral("qwindowgeometry"), QStringLiteral("geometry"),
        QStringLiteral("qwindowicon"),     QStringLiteral("icon"),
        QStringLiteral("qwindowtitle"),    QStringLiteral("title"),
        QStringLiteral("reverse"),         QStringLiteral("session"),
        QStringLiteral("display"),         QStringLiteral("name"),
        QStringLiteral("style"),           QStringLiteral("stylesheet"),
        QStringLiteral("widgetcount"),     QStringLiteral("nograb"),
        QStringLiteral("dograb"),          QStringLiteral("qmljsdebugger"),
    };
    if (!argument.startsWith(QLatin1Char('-')))
        return false;
    argument.remove(0, argument.startsWith(QLatin1String("--")) ? 2 : 1);
    return names.contains(argument.section(QLatin1Char('='), 0, 0));
}

// --help, --help-all, --version and a command line the program cannot read
// need no window, and so no display: they are answered in a
// QCoreApplication, in Chinese (Qt's own lines from Qt's Chinese
// translation, which must be installed before the parser takes its texts).
// Returns the exit status (a wrong command line: 1, or 2 for --import, as
// for its other refusals), or nothing when the command line asks for
// something else. A command line with an option of the window system is
// read once the window system has taken its options.
std::optional<int> answerAboutProgram(int argc, char *argv[], const QStringList &arguments)
{
    QCommandLineParser asked;
    describeOptions(asked);
    const bool parsed = asked.parse(arguments);
    const bool aboutProgram = asked.isSet(QStringLiteral("help")) || asked.isSet(QStringLiteral("help-all"))
                              || asked.isSet(QStringLiteral("version"));
    if ((parsed && !aboutProgram) || std::any_of(arguments.begin() + 1, arguments.end(), isWindowSystemOption))
        return std::nullopt;
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Ledgora"));
    QCoreApplication::setApplicationVersion(programVersion());
    installChineseTranslation();
    QCommandLineParser parser;
    describeOptions(parser);
    QTextStream out(stdout), err(stderr);
    if (!parser.parse(QCoreApplication::arguments())) {
        const bool importing = std::any_of(arguments.begin(), arguments.end(),
                                           [](const QString &a) { return a.startsWith(QLatin1String("--import")); });
        err << parser.errorText() << Qt::endl;
        if (importing)
            err << parser.helpText();
        return importing ? 2 : 1;
    }
    // Each prints the help and ends the program with 0.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp();
    if (parser.isSet(QStringLiteral("help-all")))
        parser.process(application);
    out << QStringLiteral("%1 家庭记账，版本 %2").arg(programName(), programVersion()) << Qt::endl;
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // An old Access ledger is read in a child process of this program.
    if (const auto status = JetReaderProcess::serveIfAsked(argc, argv))
        return *status;
    if (const auto status = CommandLine::run(argc, argv))
        return *status;
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const auto status = answerAboutProgram(argc, argv, arguments))
        return *status;
    QCommandLineParser parser;
    describeOptions(parser);

    // A statement is imported without a window, and so without a display:
    // that is decided before an application object is made.
    const bool parsed = parser.parse(arguments);
    const bool importing = std::any_of(arguments.begin(), arguments.end(),
                                       [](const QString &a) { return a.startsWith(QLatin1String("--import")); });
    if (importing) {
        QTextStream out(stdout), err(stderr);
        if (!parsed || parser.value(importOption()).isEmpty()) {
            err << parser.errorText() << Qt::endl << parser.helpText();
            return 2;
        }
        QCoreApplication application(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Ledgora"));
        if (const QString notice = ProgramSettings::takeNotice(); !notice.isEmpty())
            err << notice << Qt::endl;
        if (const QString server = readStartOptions(parser).server; !server.isEmpty()) {
            LedgerConnection connection;
            PgBackend::use(connection, server);
            return runImportCommand(parser.value(importOption()), connection, out, err);
        }
        return runImportCommand(parser.value(importOption()), ledgerFor(readStartOptions(parser)), out, err);
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ledgora"));
    QGuiApplication::setDesktopFileName(QStringLiteral("ledgora"));
    QApplication::setWindowIcon(programIcon());
    installChineseTranslation();
    parser.process(application);
    return runProgram(MainWindow::Options(), readStartOptions(parser));
}
