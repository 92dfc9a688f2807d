/*
 * Closes the message boxes that BoxAnswers::errors() chooses with their escape button, appending
 * text and detail together so both lists stay in step until take() empties them.
 */
#include "errorcatcher.h"

ErrorCatcher::ErrorCatcher()
    : m_boxes(BoxAnswers::errors(), BoxAnswers::Answer([this](const QString &message, const QString &detail) {
                  messages << message;
                  details << detail;
                  return Press::Escape;
              }))
{
}

QStringList ErrorCatcher::take()
{
    QStringList m = messages;
    messages.clear();
    details.clear();
    return m;
}
