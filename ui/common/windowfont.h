#pragma once

#include <QFont>

// The windows' font, SimSun ("宋体") at the given pixel height. Linux lacks
// SimSun, so the family list goes on to the CJK fonts that are installed,
// and every Chinese character renders.
QFont windowFont(int pixelSize);
