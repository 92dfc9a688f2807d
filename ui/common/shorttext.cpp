#include "shorttext.h"

#include <QTextDocument>

namespace ShortText {

QString cut(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    const qsizetype n = text[limit - 1].isHighSurrogate() ? limit - 1 : limit;
    return text.left(n) + QStringLiteral("…");
}

QString plainToolTip(const QString &text)
{
    // convertFromPlainText escapes &, < and > and keeps the lines; the
    // <qt> in front makes the markup certain whatever the text begins with.
    return QStringLiteral("<qt>") + Qt::convertFromPlainText(cut(text, TipLimit), Qt::WhiteSpacePre)
           + QStringLiteral("</qt>");
}

QTextOption::WrapMode wrapFor(const QString &text)
{
    constexpr qsizetype LongText = 100000;
    return text.size() > LongText ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
}

} // namespace ShortText
