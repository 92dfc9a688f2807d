#pragma once

class QMainWindow;
class QSettings;

// The main window's size, place and state, its splitters and the widths of
// its grids' columns, kept from one run to the next in the program's
// settings (~/.config/Ledgora/Ledgora.conf). Splitters are known by their
// object names, grids by their views' names and columns by their captions,
// so a window that gains or loses one keeps the rest.
namespace WindowMemory {

// Puts back what save() kept. Returns false, leaving the window as it is,
// when nothing was kept.
bool restore(QMainWindow *window, QSettings &settings);
void save(const QMainWindow *window, QSettings &settings);

} // namespace WindowMemory
