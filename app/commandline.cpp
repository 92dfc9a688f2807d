/*
 * Searches the process's arguments for an option from a fixed table and, on a match, checks the
 * count and position before passing the rest to that row's function. Usage lines and help text
 * come from the same table, so a new row reaches all three. The application object is made after a
 * match, which leaves a process without a command free to create its own.
 */
#include "commandline.h"

#include "store/jet/convertcommand.h"
#include "store/postgres/movecommand.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <cstring>
#include <functional>

namespace CommandLine {

namespace {

// The count in arguments must cover every index that run reads, since run does no check of its
// own.
struct Command {
    const char *option;
    int arguments;
    const char *usage;
    std::function<int(const QStringList &arguments, QTextStream &out, QTextStream &err)> run;
    const char *description;
};

const Command Commands[] = {
    {"--convert", 2, "Ledgora --convert 旧账本.mdb 新账本.mdb",
     [](const QStringList &a, QTextStream &out, QTextStream &err) { return runConvertCommand(a[0], a[1], out, err); },
     "把旧版 Access 账本转换为新账本文件。退出码：0 全部转入；2 写成了新账本，但有记录没能转入；1 失败，没有写入。"},
    {"--copy-to-server", 2, "Ledgora --copy-to-server 账本.mdb \"host=… dbname=… user=…\"",
     [](const QStringList &a, QTextStream &out, QTextStream &err) {
         return runCopyToServerCommand(a[0], a[1], out, err);
     },
     "把本地账本复制到一个空的共享账本（PostgreSQL，libpq 的连接写法或 service=名称）。"
     "退出码：0 全部复制并核对无误；2 没有复制（共享账本里已有记录，或本地账本有读不懂的金额或日期）；1 失败，共享账本没有改动。"},
    {"--copy-from-server", 2, "Ledgora --copy-from-server \"host=… dbname=… user=…\" 新账本.mdb",
     [](const QStringList &a, QTextStream &out, QTextStream &err) {
         return runCopyFromServerCommand(a[0], a[1], out, err);
     },
     "把共享账本复制为一个新的本地账本文件。"
     "退出码：0 全部复制并核对无误；2 没有复制（文件已经存在）；1 失败，没有写入。"},
};

} // namespace

QString helpText()
{
    QString text = QStringLiteral("不打开窗口的命令：");
    for (const Command &command : Commands)
        text += QStringLiteral("\n  %1\n      %2")
                    .arg(QString::fromUtf8(command.usage), QString::fromUtf8(command.description));
    return text + QStringLiteral("\n用法不对时退出码为 64。");
}

std::optional<int> run(int argc, char *argv[])
{
    for (const Command &command : Commands) {
        int at = -1;
        // Every position is searched, so a misplaced option gets the usage line instead of a
        // window. The last occurrence wins: with "--convert a --convert", at is 3 and the command
        // is refused.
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
        // argc also counts the program name and the option, so a command with two arguments needs
        // argc 4.
        if (argc != 2 + command.arguments || at != 1) {
            err << QStringLiteral("用法：%1\n").arg(QString::fromUtf8(command.usage));
            return 64;
        }
        return command.run(all.mid(2), out, err);
    }
    return std::nullopt;
}

} // namespace CommandLine
