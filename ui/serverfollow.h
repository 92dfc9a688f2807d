#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>

class Dataset;
class LedgerConnection;
class QStatusBar;

// What the window does for a ledger on a server that the file does not
// need:
// - A change another program committed (LedgerConnection::changedElsewhere)
//   brings each list of that table up to the server within a second or
//   two, without 显示: the list runs its own statement again (its month
//   filter stays) and the current row stays on its entry. A list with an
//   entry being typed waits until it is saved or thrown away, so nothing
//   typed is lost.
// - While the connection to the server is lost, the status bar says so
//   and that the program is connecting again; the message goes when it is
//   back.
class ServerFollow : public QObject {
    Q_OBJECT
public:
    // `lists` pairs each list dataset with the table it lists ("gain", "expen").
    ServerFollow(LedgerConnection *connection, const QList<QPair<QString, Dataset *>> &lists, QStatusBar *statusBar,
                 QObject *parent = nullptr);

    // The status bar's text while the connection is lost.
    static QString lostMessage();

private:
    void onChanged(const QStringList &tables);
    void reload(Dataset *list);

    QList<QPair<QString, Dataset *>> m_lists;
    QSet<Dataset *> m_waiting; // lists busy with an entry when a change came
    QPointer<QStatusBar> m_statusBar;
};
