// The installed tree: `cmake --install` into a temporary prefix puts the
// program, its desktop entry, its icon at the usual sizes and the empty
// ledger where a desktop finds them, and nothing else.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Both the file list and the icon test walk this list, so a size added here must also be
// installed, in its own directory and with matching pixels.
const QList<int> IconSizes{16, 24, 32, 48, 64, 128, 256};

// A file that cannot be opened gives empty bytes, just as an empty file does. Two missing files
// would therefore compare equal, so callers first check that one side has real content.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One character in U+4E00 to U+9FFF is enough, so a text that mixes Latin and Chinese passes.
bool hasChinese(const QString &text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
}

// The keys of the [Desktop Entry] group.
QMap<QString, QString> desktopEntry(const QString &path)
{
    // A missing file leaves the map empty, and each later lookup then yields an empty string that
    // fails its comparison.
    QMap<QString, QString> keys;
    bool inGroup = false;
    for (const QString &line : QString::fromUtf8(contents(path)).split(QLatin1Char('\n'))) {
        // Any other group header switches collecting off, so a Name or Exec in a later group
        // cannot replace the one from the main group.
        if (line.startsWith(QLatin1Char('[')))
            inGroup = line == QStringLiteral("[Desktop Entry]");
        else if (inGroup && line.contains(QLatin1Char('=')) && !line.startsWith(QLatin1Char('#')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    // Values are cut at the first equals sign only: "Exec=a --b=c" gives the key Exec with "a
    // --b=c". A localized key such as Name[zh_CN] stays separate from Name.
    return keys;
}

} // namespace

// Qt Test runs initTestCase first and skips the other tests if it fails, so they can rely on a
// filled prefix. They only read from it, which keeps them independent of each other.
class TestInstall : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_prefix;

private slots:
    void initTestCase()
    {
        QVERIFY(m_prefix.isValid());
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        // The install step does not build anything, so the build directory must already hold a
        // finished build.
        install.start(QStringLiteral(LEDGORA_CMAKE),
                      {"--install", QStringLiteral(LEDGORA_BUILD_DIR), "--prefix", m_prefix.path()});
        // This is also false when cmake cannot be started, so the exit code is read only after a
        // real run.
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitCode() == 0, install.readAll().constData());
    }

    void exactlyTheseFiles()
    {
        QStringList expected{"bin/ledgora", "share/applications/ledgora.desktop", "share/ledgora/Ledgora.mdb"};
        for (int size : IconSizes)
            expected << QStringLiteral("share/icons/hicolor/%1x%1/apps/ledgora.png").arg(size);
        QStringList found;
        // Hidden files count too, so a stray dot file fails the comparison. Directories are not
        // listed themselves.
        QDirIterator it(m_prefix.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(m_prefix.path()).relativeFilePath(it.next());
        // The iterator promises no order, so both lists are sorted before they are compared.
        found.sort();
        expected.sort();
        QCOMPARE(found, expected);
        QVERIFY(QFileInfo(m_prefix.filePath("bin/ledgora")).isExecutable());
    }

    // Each icon has its directory's size; the 64 pixel one is the program's
    // own window icon.
    void icons()
    {
        for (int size : IconSizes) {
            const QImage icon(
                m_prefix.filePath(QStringLiteral("share/icons/hicolor/%1x%1/apps/ledgora.png").arg(size)));
            // An icon that is missing or unreadable loads as a null image of size 0x0 and fails
            // here.
            QCOMPARE(icon.size(), QSize(size, size));
            QVERIFY(icon.hasAlphaChannel());
        }
        QCOMPARE(contents(m_prefix.filePath("share/icons/hicolor/64x64/apps/ledgora.png")),
                 contents(QStringLiteral(LEDGORA_RESOURCES "/ledgora.png")));
    }

    void desktopEntryStartsTheUserLedger()
    {
        const QString path = m_prefix.filePath("share/applications/ledgora.desktop");
        const auto keys = desktopEntry(path);
        QCOMPARE(keys.value("Type"), QStringLiteral("Application"));
        QVERIFY(hasChinese(keys.value("Name")));
        QVERIFY(hasChinese(keys.value("Comment")));
        QCOMPARE(keys.value("Categories"), QStringLiteral("Office;Finance;"));
        QCOMPARE(keys.value("Icon"), QStringLiteral("ledgora"));
        // The window's class is the application's name, which the program sets.
        QCOMPARE(keys.value("StartupWMClass"), QStringLiteral("Ledgora"));
        QCOMPARE(keys.value("Exec"), QStringLiteral("ledgora --user-data"));

        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        QVERIFY2(!validator.isEmpty(), "desktop-file-validate is missing: run scripts/install-deps");
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(validator, {path});
        QVERIFY(validate.waitForFinished(30000));
        // Reading empties the channel, so the output is kept for both the check and the failure
        // message. The validator can print warnings and still exit with 0, hence the demand for
        // silence.
        const QByteArray said = validate.readAll();
        QVERIFY2(validate.exitCode() == 0 && said.trimmed().isEmpty(), said.constData());
    }

    // The installed program runs, speaks Chinese and knows its start options.
    void installedProgramRuns()
    {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        QTemporaryDir home;
        env.insert("HOME", home.path());
        // The config and data directories are named but not created, so the listing at the end
        // shows them if asking for help makes either.
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_RUNTIME_DIR", home.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.start(m_prefix.filePath("bin/ledgora"), {"--help"});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 0);
        const QString help = QString::fromUtf8(program.readAllStandardOutput());
        for (const char *option : {"--ledger", "--user-data", "--new-instance"})
            QVERIFY2(help.contains(QLatin1String(option)), qPrintable(help));
        // Qt's own part of the text ("Usage:") comes from its Chinese translation.
        QVERIFY2(help.startsWith(QStringLiteral("用法：")), qPrintable(help));
        QVERIFY(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }

    // The installed empty ledger is the one the build delivers.
    void emptyLedger()
    {
        const QByteArray installed = contents(m_prefix.filePath("share/ledgora/Ledgora.mdb"));
        // This also rules out empty bytes, without which two unreadable files would pass the
        // comparison below.
        QVERIFY(installed.startsWith("SQLite format 3"));
        QCOMPARE(installed, contents(QStringLiteral(LEDGORA_EMPTY_LEDGER)));
    }
};

// No GUI application is created, so the test needs no display; QImage works without one.
QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
