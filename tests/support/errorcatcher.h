#pragma once

#include "dialoganswers.h"

#include <QStringList>

// Collects what the standard error report shows, for as long as it lives:
// each error box (the critical icon) opens for real and is closed with its
// escape button (关闭), as a person who reads it and goes on would.
class ErrorCatcher {
public:
    ErrorCatcher();
    QStringList messages;
    // The details of each message (SQLite's own text, or empty), in step.
    QStringList details;
    // Takes and clears the messages.
    QStringList take();

private:
    BoxAnswers m_boxes;
};
