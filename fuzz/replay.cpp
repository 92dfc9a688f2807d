// A plain driver for the fuzz targets, for builds without libFuzzer (the
// suite's GCC build and its sanitizer build):
//
//   fuzz_TARGET [--changes N] [--seed S] [--dict FILE] SEED...
//
// Runs the target's LLVMFuzzerTestOneInput over every seed (a file, or
// every file of a folder), then over N changed copies of each: bytes
// flipped, cut off, repeated, removed, and tokens of the dictionary (in
// libFuzzer's format) put in, by a generator with a fixed seed (printed;
// 20240305 unless given). A target stops on a broken promise by abort(), as
// under libFuzzer; the input that did it is written to the current folder
// as crash-replay-<n> first, and its name printed.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

QByteArray current;

// Keeps the input that broke a promise, as libFuzzer keeps its crashes.
void keepCurrent(int signal)
{
    static int n = 0;
    char name[64];
    std::snprintf(name, sizeof name, "crash-replay-%d", n++);
    if (FILE *f = std::fopen(name, "wb")) {
        std::fwrite(current.constData(), 1, std::size_t(current.size()), f);
        std::fclose(f);
        std::fprintf(stderr, "replay: the input is in %s\n", name);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void run(const QByteArray &input)
{
    current = input;
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(input.constData()), std::size_t(input.size()));
}

// The tokens of a dictionary: one "..." a line (with a name= before it or
// not), \\, \" and \xNN escaped; # starts a comment.
QList<QByteArray> readDictionary(const QString &path)
{
    QList<QByteArray> tokens;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "replay: cannot read %s\n", qPrintable(path));
        std::exit(2);
    }
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype open = line.indexOf('"');
        const qsizetype close = line.lastIndexOf('"');
        if (open < 0 || close <= open)
            continue;
        QByteArray token;
        for (qsizetype i = open + 1; i < close; ++i) {
            if (line[i] == '\\' && i + 1 < close) {
                if (line[i + 1] == 'x' && i + 3 < close) {
                    token += char(line.mid(i + 2, 2).toInt(nullptr, 16));
                    i += 3;
                } else {
                    token += line[++i];
                }
            } else {
                token += line[i];
            }
        }
        tokens << token;
    }
    return tokens;
}

QByteArray changed(QByteArray bytes, std::mt19937 &rng, const QList<QByteArray> &tokens)
{
    const int edits = 1 + int(rng() % 8);
    for (int e = 0; e < edits; ++e) {
        const qsizetype at = bytes.isEmpty() ? 0 : qsizetype(rng() % quint32(bytes.size() + 1));
        switch (rng() % 6) {
        case 0:
            if (at < bytes.size())
                bytes[at] = char(rng());
            break;
        case 1: bytes.truncate(at); break;
        case 2: bytes.insert(at, bytes.mid(at, qsizetype(rng() % 64)).repeated(1 + int(rng() % 4))); break;
        case 3: bytes.remove(at, qsizetype(rng() % 16)); break;
        default:
            if (!tokens.isEmpty()) {
                const QByteArray &t = tokens[qsizetype(rng() % quint32(tokens.size()))];
                if (rng() % 2)
                    bytes.insert(at, t);
                else
                    bytes.replace(at, std::min<qsizetype>(t.size(), bytes.size() - at), t);
            }
            break;
        }
    }
    return bytes;
}

} // namespace

int main(int argc, char *argv[])
{
    int changes = 0;
    quint32 seed = 20240305u;
    QList<QByteArray> tokens;
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--changes" && i + 1 < argc) {
            changes = std::atoi(argv[++i]);
        } else if (a == "--seed" && i + 1 < argc) {
            seed = quint32(std::strtoul(argv[++i], nullptr, 10));
        } else if (a == "--dict" && i + 1 < argc) {
            tokens = readDictionary(QString::fromLocal8Bit(argv[++i]));
        } else if (QFileInfo(QString::fromLocal8Bit(a)).isDir()) {
            const QDir dir(QString::fromLocal8Bit(a));
            for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
                files << dir.filePath(name);
        } else {
            files << QString::fromLocal8Bit(a);
        }
    }
    std::signal(SIGABRT, keepCurrent);
    std::signal(SIGSEGV, keepCurrent);
    std::mt19937 rng(seed);
    int seeds = 0;
    for (const QString &path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "replay: cannot read %s\n", qPrintable(path));
            return 2;
        }
        const QByteArray input = f.readAll();
        run(input);
        ++seeds;
        for (int c = 0; c < changes; ++c)
            run(changed(input, rng, tokens));
    }
    if (seeds == 0) {
        std::fprintf(stderr, "replay: no seeds\n");
        return 2;
    }
    std::printf("replay: %d seeds and %d changed copies of each, seed %u: no promise broken\n", seeds, changes, seed);
    return 0;
}
