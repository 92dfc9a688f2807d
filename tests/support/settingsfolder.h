#pragma once

#include <QString>

// The program's settings of a test in a folder of its own (XDG_CONFIG_HOME),
// as ctest gives each test program (support/testsettings.cmake): a first
// start but for new item texts, which go to 未分类 without the question's
// modal box, since a test that types entries does not answer it.
namespace SettingsFolder {

// Points the program's settings at `folder` (made if missing) and writes
// that one choice there.
void use(const QString &folder);

} // namespace SettingsFolder
