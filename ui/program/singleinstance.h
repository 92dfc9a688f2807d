#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One program per ledger file: the first program on a file listens on a
// local socket named from a hash of the file's canonical path (and the user,
// so that two users' programs never meet); a later start on the same file
// finds it there, asks it to come to the front, and ends.
//
// The socket lives in the user's runtime folder (XDG_RUNTIME_DIR), which
// only the user can enter. A socket left behind by a program that crashed
// is found dead and replaced.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `ledgerPath` is the file the program is about to open; it need not
    // exist yet (a folder that exists is enough to name it canonically).
    explicit SingleInstance(const QString &ledgerPath, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket name for a ledger file.
    static QString serverName(const QString &ledgerPath);

    // Becomes the program on the file and returns true; or, when another
    // program already runs on it, asks that one to come to the front and
    // returns false. Also true when no socket can be set up at all: the
    // program then runs without being found, rather than not at all.
    bool claim();

signals:
    // A later start on the same file asked this program to come to the front.
    void activationRequested();

private:
    bool askRunningProgram();
    void answer();

    QString m_name;
    QLocalServer *m_server = nullptr;
};
