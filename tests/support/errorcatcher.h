#pragma once

#include <QStringList>

// Collects what the standard error report would show, instead of a modal
// message box, for as long as it lives.
class ErrorCatcher {
public:
    ErrorCatcher();
    ~ErrorCatcher();
    QStringList messages;
    // The details of each message (SQLite's own text, or empty), in step.
    QStringList details;
    // Takes and clears the messages.
    QStringList take();
};
