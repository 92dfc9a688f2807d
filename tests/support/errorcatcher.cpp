#include "errorcatcher.h"

#include "ui/common/errorreport.h"

ErrorCatcher::ErrorCatcher()
{
    ErrorReport::setDetailedHandler([this](const QString &message, const QString &detail) {
        messages << message;
        details << detail;
    });
}

ErrorCatcher::~ErrorCatcher() { ErrorReport::setDetailedHandler({}); }

QStringList ErrorCatcher::take()
{
    QStringList m = messages;
    messages.clear();
    details.clear();
    return m;
}
