#pragma once

#include <QString>

#include <memory>

class QSettings;

// The program's own settings (the window's size and place, the remembered
// shared ledger, [ledger] place=, the columns chosen for a statement's
// header): one file, $XDG_CONFIG_HOME/Ledgora/Ledgora.conf (by default
// ~/.config/Ledgora/Ledgora.conf), in QSettings' INI form. Every part of
// the program takes its settings from open().
namespace ProgramSettings {

// Where the settings are kept.
QString filePath();

// The settings. They are read from filePath() and written back there when
// it is a regular file (or a link to one) or does not exist yet. When
// something else stands there or at its lock file (a named pipe, a folder,
// a device), reading it could wait for ever, so it is neither read nor
// written: the settings start empty, as at a first start, and are kept for
// this run only, in a private temporary file removed at the end.
std::unique_ptr<QSettings> open();

// Once per run: the sentence, in Chinese, that says the settings file is not
// used, why, and what to do. Empty when the file is used, or once taken.
QString takeNotice();

} // namespace ProgramSettings
