/*
 * Keeps the option names in one place for both steps: addStartOptions() puts them on the parser,
 * and readStartOptions() turns the parsed ones into a StartOptions.
 */
#include "startoptions.h"

#include <QCommandLineParser>

namespace {
const QString Ledger = QStringLiteral("ledger");
const QString UserData = QStringLiteral("user-data");
const QString NewInstance = QStringLiteral("new-instance");
const QString Server = QStringLiteral("server");
} // namespace

void addStartOptions(QCommandLineParser &parser)
{
    parser.addOption(QCommandLineOption(Ledger, QStringLiteral("打开这个账本文件，或这个文件夹里的 Ledgora.mdb。"),
                                        QStringLiteral("文件夹或文件")));
    parser.addOption(QCommandLineOption(
        UserData, QStringLiteral("打开个人数据文件夹里的账本；第一次启动时先在那里新建一个空账本。")));
    parser.addOption(
        QCommandLineOption(NewInstance, QStringLiteral("即使这个账本已经在另一个窗口中打开，也再启动一个程序。")));
    parser.addOption(QCommandLineOption(
        Server,
        QStringLiteral("打开 PostgreSQL 服务器上的共享账本，例如 \"host=家里的电脑 dbname=ledger user=mother\" 或 "
                       "\"service=家庭账本\"（pg_service.conf 中的服务名）。密码从 ~/.pgpass 或服务文件中读取。"),
        QStringLiteral("连接")));
}

StartOptions readStartOptions(const QCommandLineParser &parser)
{
    StartOptions options;
    // Tested first, so --ledger hides --user-data when both are given. With neither, `place` keeps
    // its default.
    if (parser.isSet(Ledger))
        options.place = LedgerPlace::at(parser.value(Ledger));
    else if (parser.isSet(UserData))
        options.place = LedgerPlace::userData();
    // The option is a negative one: its absence leaves one program per file.
    options.singleInstance = !parser.isSet(NewInstance);
    // `place` stays filled beside a server, so whoever uses the options must look at `server`
    // first.
    if (parser.isSet(Server))
        options.server = parser.value(Server);
    return options;
}
