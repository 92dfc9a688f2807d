// The program maps libpq (and OpenSSL's TLS, LDAP and GnuTLS behind it) only once
// it reaches for a server: a process linked as the program is holds none of
// them at its start, and a first libpq call loads it and answers as libpq
// does. (OpenSSL's libcrypto stays: libzip and libxlsxwriter need it; Kerberos
// too: Qt Network needs it.)
#include "store/libpq/libpqonuse.h"

#include <QFile>
#include <QTest>

#include <cstring>
#include <libpq-fe.h>

namespace {

// The shared objects this process maps whose file name starts with `name`.
QStringList mapped(const QString &name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no /proc/self/maps)")};
    QStringList found;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QString path = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
        const QString file = path.mid(path.lastIndexOf(u'/') + 1);
        if (line.contains('/') && file.startsWith(name) && !found.contains(file))
            found << file;
    }
    return found;
}

} // namespace

class TestLibpqOnUse : public QObject {
    Q_OBJECT
private slots:
    void notMappedAtStart_data()
    {
        QTest::addColumn<QString>("library");
        QTest::newRow("libpq") << QStringLiteral("libpq.so");
        QTest::newRow("OpenSSL's TLS") << QStringLiteral("libssl.so");
        QTest::newRow("LDAP") << QStringLiteral("libldap");
        QTest::newRow("GnuTLS") << QStringLiteral("libgnutls.so");
    }
    void notMappedAtStart()
    {
        QFETCH(QString, library);
        QCOMPARE(mapped(library), QStringList());
    }

    // The last test: it loads the library for the rest of the process.
    void loadedByTheFirstCall()
    {
        char *message = nullptr;
        PQconninfoOption *options = PQconninfoParse("host=/tmp dbname=账本 user=ledgora", &message);
        QVERIFY2(options, message);
        QCOMPARE(LibpqOnUse::failure(), QString());
        QStringList values;
        for (PQconninfoOption *o = options; o->keyword; ++o)
            if (o->val)
                values << QStringLiteral("%1=%2").arg(QString::fromLatin1(o->keyword), QString::fromUtf8(o->val));
        PQconninfoFree(options);
        values.sort();
        QCOMPARE(values, (QStringList{"dbname=账本", "host=/tmp", "user=ledgora"}));
        QCOMPARE(mapped(QStringLiteral("libpq.so")).size(), 1);

        // A refused text says why, in a message freed as libpq's own.
        QVERIFY(!PQconninfoParse("host", &message));
        QVERIFY(message && std::strlen(message) > 0);
        PQfreemem(message);
        QCOMPARE(PQstatus(nullptr), CONNECTION_BAD);
    }
};

QTEST_GUILESS_MAIN(TestLibpqOnUse)
#include "tst_libpqonuse.moc"
