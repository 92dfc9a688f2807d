#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class LedgerConnection;
class QStatusBar;

// While the connection to a shared ledger's server is lost, the status bar
// says so and that the program is connecting again; the message goes when
// the connection is back. (The lists follow other computers' changes
// through LiveRefresh, as they follow this program's own.)
class ServerStatus : public QObject {
    Q_OBJECT
public:
    ServerStatus(LedgerConnection *connection, QStatusBar *statusBar, QObject *parent = nullptr);

    // The status bar's text while the connection is lost.
    static QString lostMessage();

private:
    QPointer<QStatusBar> m_statusBar;
};
