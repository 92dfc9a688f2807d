// Times the program's `Ledgora --convert` of a 100,000-entry Access (Jet)
// ledger into a new ledger (the reading in its child process included),
// with its peak memory, beside mdb-export (mdbtools) reading the same file.
//
//   bench_convert [--runs 5] [--file OLD.mdb]
//
// Every run is a process of its own, so that each figure is a first run's
// and the memory is that run's alone (the larger of the program and its
// reading child).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Sample {
    double ms = 0;
    double peakMb = 0;
};

// Runs a program to its end with its standard output thrown away; its wall
// time and its own peak resident memory.
Sample runChild(const std::vector<QByteArray> &argv)
{
    std::vector<char *> args;
    for (const QByteArray &a : argv)
        args.push_back(const_cast<char *>(a.constData()));
    args.push_back(nullptr);
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Sample s;
    s.ms = double(clock.nsecsElapsed()) / 1e6;
    s.peakMb = double(usage.ru_maxrss) / 1024.0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "%s failed\n", args[0]);
    return s;
}

QString figures(std::vector<double> v, const char *unit)
{
    std::sort(v.begin(), v.end());
    return QStringLiteral("%1 %4 (%2–%3)")
        .arg(v[v.size() / 2], 0, 'f', 0)
        .arg(v.front(), 0, 'f', 0)
        .arg(v.back(), 0, 'f', 0)
        .arg(QLatin1String(unit));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int runs = 5;
    QString file = QStringLiteral(LEDGORA_BIG_JET);
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--file") == 0)
            file = QString::fromLocal8Bit(argv[i + 1]);
    }
    QTextStream out(stdout);
    QTemporaryDir dir;
    std::vector<double> ours, oursMb, floor, floorMb;
    for (int r = 0; r < runs; ++r) {
        const QString target = dir.filePath(QStringLiteral("new-%1.mdb").arg(r));
        const Sample s =
            runChild({QByteArray(LEDGORA_PROGRAM), "--convert", QFile::encodeName(file), QFile::encodeName(target)});
        ours.push_back(s.ms);
        oursMb.push_back(s.peakMb);
        QFile::remove(target);
        const QString exporter = QStandardPaths::findExecutable(QStringLiteral("mdb-export"));
        if (!exporter.isEmpty()) {
            const Sample f = runChild({QFile::encodeName(exporter), QFile::encodeName(file), "expen"});
            floor.push_back(f.ms);
            floorMb.push_back(f.peakMb);
        }
    }
    out << QStringLiteral("file: %1, %2 runs, nproc %3\n").arg(file).arg(runs).arg(sysconf(_SC_NPROCESSORS_ONLN));
    out << QStringLiteral(
        "| path | time: median (min–max) | peak memory: median (min–max) | target |\n|---|---|---|---|\n");
    out << QStringLiteral("| Ledgora --convert (read, write, check, sync) | %1 | %2 | < 3000 ms, < 200 MB: %3 |\n")
               .arg(figures(ours, "ms"), figures(oursMb, "MB"),
                    (*std::max_element(ours.begin(), ours.end()) < 3000
                     && *std::max_element(oursMb.begin(), oursMb.end()) < 200)
                        ? QStringLiteral("pass")
                        : QStringLiteral("MISS"));
    if (!floor.empty())
        out << QStringLiteral("| mdb-export, the same table to /dev/null | %1 | %2 | — |\n")
                   .arg(figures(floor, "ms"), figures(floorMb, "MB"));
    return 0;
}
