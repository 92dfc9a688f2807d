#pragma once

#include <QObject>
#include <QPointer>
#include <QStatusBar>

class LedgerConnection;

// Shows that the program is waiting for another program's lock on the
// ledger: while a statement waits, the wait cursor and a message in the
// status bar; both go as soon as the event loop runs again, that is once
// the statement has succeeded or given up (its error box then shows with
// the normal cursor).
class LockWaitNotice : public QObject {
    Q_OBJECT
public:
    LockWaitNotice(LedgerConnection *connection, QStatusBar *statusBar, QObject *parent = nullptr);
    ~LockWaitNotice() override;

    // The status bar's text while waiting.
    static QString message(int timeoutMs);

private:
    void begin();
    void end();

    LedgerConnection *m_connection;
    QPointer<QStatusBar> m_statusBar; // may go first when the window is destroyed
    bool m_shown = false;
};
