#include "commandline.h"

#include "convertcommand.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <cstring>
#include <functional>

namespace CommandLine {

namespace {

struct Command {
    const char *option;
    int arguments;
    const char *usage;
    const char *description;
    std::function<int(const QStringList &arguments, QTextStream &out, QTextStream &err)> run;
};

const Command Commands[] = {
    {"--convert", 2, "Ledgora --convert 旧账本.mdb 新账本.mdb", "把旧版账本（Access 格式）转换成新账本，不打开窗口。",
     [](const QStringList &a, QTextStream &out, QTextStream &err) { return runConvertCommand(a[0], a[1], out, err); }},
};

} // namespace

std::optional<int> run(int argc, char *argv[])
{
    for (const Command &command : Commands) {
        int at = -1;
        for (int i = 1; i < argc; ++i)
            if (std::strcmp(argv[i], command.option) == 0)
                at = i;
        if (at < 0)
            continue;
        QCoreApplication application(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Ledgora"));
        QTextStream out(stdout);
        QTextStream err(stderr);
        const QStringList all = QCoreApplication::arguments();
        if (argc != 2 + command.arguments || at != 1) {
            err << QStringLiteral("用法：%1\n").arg(QString::fromUtf8(command.usage));
            return 64;
        }
        return command.run(all.mid(2), out, err);
    }
    return std::nullopt;
}

void describe(QCommandLineParser &parser)
{
    for (const Command &command : Commands)
        // Shown as "--convert <旧账本.mdb 新账本.mdb>": the usage's arguments.
        parser.addOption(QCommandLineOption(QString::fromLatin1(command.option).mid(2),
                                            QString::fromUtf8(command.description),
                                            QString::fromUtf8(command.usage).section(u' ', 2)));
}

} // namespace CommandLine
