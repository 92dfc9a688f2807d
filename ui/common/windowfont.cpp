/*
 * Builds a font sized in pixels, not points, trying the families in the order listed.
 */
#include "windowfont.h"

#include <QStringList>

QFont windowFont(int pixelSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Droid Sans Fallback")});
    font.setPixelSize(pixelSize);
    return font;
}
