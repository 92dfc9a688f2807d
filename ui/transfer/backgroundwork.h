#pragma once

#include <QString>

#include <exception>
#include <functional>

class QWidget;

// Runs `work` on a thread of its own while the window stays responsive; a
// busy progress dialog with `label` shows when it takes more than half a
// second. Returns when the work is done; an exception it threw is thrown
// again here. The work must touch no widget and no ledger connection.
void runInBackground(QWidget *parent, const QString &label, const std::function<void()> &work);
