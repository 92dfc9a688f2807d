#pragma once

#include <QIcon>

// The program's icon at every size it is drawn in (16 to 256 pixels), so
// that title bars, task bars and switchers at any scale pick a picture of
// their own size instead of a blurred one.
QIcon programIcon();
