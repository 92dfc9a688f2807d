// The store's words: each message has its text in the one table, a message
// is composed from its id and its data exactly as the program always wrote
// it, and a translation installed in the application changes what a store
// error says without any change to the store.
#include "store/dataset/dataset.h"
#include "store/messages/message.h"
#include "store/messages/messagetexts.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/transfer/statementfile.h"
#include "store/transfer/transfererror.h"
#include "tests/support/ledgerfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

namespace {

// A translation of one message, as a .qm file from lupdate and lrelease
// would give: English for the parameter that is not a whole number.
class EnglishParameter : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (qstrcmp(context, MessageTexts::Context) == 0
            && qstrcmp(source, MessageTexts::source(MessageId::ParameterNotWholeNumber)) == 0)
            return QStringLiteral("\"%1\" is not a whole number (parameter %2).");
        return {};
    }
};

// English for the statement file that is empty.
class EnglishEmptyStatement : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (qstrcmp(context, MessageTexts::Context) == 0
            && qstrcmp(source, MessageTexts::source(MessageId::StatementFileEmpty)) == 0)
            return QStringLiteral("The file \"%1\" is empty: there is nothing to import.");
        return {};
    }
};

} // namespace

class TestStoreMessages : public QObject {
    Q_OBJECT

private slots:
    void everyMessageHasItsText()
    {
        QSet<QString> texts;
        for (int i = int(MessageId::None) + 1; i < int(MessageId::End); ++i) {
            const QString text = QString::fromUtf8(MessageTexts::source(MessageId(i)));
            QVERIFY2(!text.isEmpty(), qPrintable(QString::number(i)));
            texts << text;
        }
        // One message, one text: two ids for the same words would be two
        // translations of them.
        QCOMPARE(texts.size(), int(MessageId::End) - 1);
    }

    void composedAsArgDoes_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("text");
        QTest::newRow("two markers") << int(MessageId::ParameterNotWholeNumber) << QStringList{"“7x”", "b"}
                                     << QStringLiteral("““7x””不是有效的整数，不能作为查询条件（参数 b）。");
        // A marker used twice takes the same argument both times.
        QTest::newRow("a marker twice")
            << int(MessageId::SettingsNotAFile) << QStringList{"设置文件", "/x", "文件夹"}
            << QStringLiteral("设置文件“/x”不是普通文件，而是文件夹。本程序不读也不写它，这次按默认设置运行："
                              "窗口的大小和位置、记住的共享账本、账单各列的选择等这次都不会保存。"
                              "请删除这个文件夹或给它改名，下次启动时会重新建立设置文件。");
        // What an argument holds stays as it is, markers included.
        QTest::newRow("a marker in an argument")
            << int(MessageId::StepNotDone) << QStringList{"备份%2", "%1"} << QStringLiteral("备份%2没有完成：%1");
        QTest::newRow("no arguments") << int(MessageId::DiskFull) << QStringList{} << QStringLiteral("磁盘已满。");
    }

    void composedAsArgDoes()
    {
        QFETCH(int, id);
        QFETCH(QStringList, arguments);
        QFETCH(QString, text);
        QCOMPARE((Message{MessageId(id), arguments}.text()), text);
    }

    // A store error carries its message's id and data, and its words come
    // from the translation installed: here through the path of a list
    // whose month is not a number.
    void aTranslationChangesWhatTheStoreSays()
    {
        LedgerFixture fixture;
        LedgerConnection connection;
        connection.setDatabaseName(fixture.path());
        connection.open();
        Dataset list(&connection);
        const auto refused = [&]() -> LedgerError {
            try {
                list.run(Statement::IncomeOfMonth,
                         {{QStringLiteral("b"), QStringLiteral("2024")}, {QStringLiteral("c"), QStringLiteral("七")}});
            } catch (const LedgerError &e) {
                return e;
            }
            return LedgerError(LedgerError::Kind::Database, QStringLiteral("nothing refused"));
        };
        const LedgerError chinese = refused();
        QCOMPARE(chinese.kind(), LedgerError::Kind::BadParameter);
        QCOMPARE(chinese.report().id, MessageId::ParameterNotWholeNumber);
        QCOMPARE(chinese.report().arguments, (QStringList{"七", "c"}));
        QCOMPARE(chinese.message(), QStringLiteral("“七”不是有效的整数，不能作为查询条件（参数 c）。"));

        EnglishParameter english;
        QVERIFY(QCoreApplication::installTranslator(&english));
        const LedgerError translated = refused();
        QCoreApplication::removeTranslator(&english);
        QCOMPARE(translated.message(), QStringLiteral("\"七\" is not a whole number (parameter c)."));
        QCOMPARE(refused().message(), chinese.message());
    }

    // The import's refusals come from the same table: an empty statement,
    // read as the window and --import read it.
    void aTranslationChangesWhatTheImportSays()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("空账单.csv"));
        QFile empty(path);
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        const auto refused = [&]() -> LedgerError {
            try {
                StatementFile::load(path);
            } catch (const LedgerError &e) {
                return e;
            }
            return LedgerError(LedgerError::Kind::Database, QStringLiteral("nothing refused"));
        };
        const LedgerError chinese = refused();
        QCOMPARE(chinese.report().id, MessageId::StatementFileEmpty);
        const QString shown = QDir::toNativeSeparators(path);
        QCOMPARE(chinese.message(), QStringLiteral("文件“%1”是空的，没有可导入的记录。").arg(shown));

        EnglishEmptyStatement english;
        QVERIFY(QCoreApplication::installTranslator(&english));
        const LedgerError translated = refused();
        QCoreApplication::removeTranslator(&english);
        QCOMPARE(translated.message(),
                 QStringLiteral("The file \"%1\" is empty: there is nothing to import.").arg(shown));
    }
};

QTEST_GUILESS_MAIN(TestStoreMessages)
#include "tst_storemessages.moc"
