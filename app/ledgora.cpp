// Ledgora: household income and expense bookkeeping.
#include "chinesetranslation.h"
#include "commandline.h"
#include "importcommand.h"
#include "jetreaderprocess.h"
#include "ledgerconnection.h"
#include "ledgerplace.h"
#include "pgbackend.h"
#include "program.h"
#include "programicon.h"
#include "programsettings.h"
#include "startoptions.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QSettings>
#include <QTextStream>

#include <algorithm>

namespace {

const QCommandLineOption &importOption()
{
    static const QCommandLineOption o(QStringLiteral("import"),
                                      QStringLiteral("导入一份账单（支付宝、微信支付或 CSV、Excel 文件），不打开窗口。"),
                                      QStringLiteral("STATEMENT"));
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

} // namespace

int main(int argc, char *argv[])
{
    // An old Access ledger is read in a child process of this program.
    if (const auto status = JetReaderProcess::serveIfAsked(argc, argv))
        return *status;
    if (const auto status = CommandLine::run(argc, argv))
        return *status;
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.setApplicationDescription(CommandLine::helpText());
    addStartOptions(parser);
    parser.addOption(importOption());

    // A statement is imported without a window, and so without a display:
    // that is decided before an application object is made.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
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
