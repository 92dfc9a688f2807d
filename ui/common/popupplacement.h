#pragma once

class QWidget;

// Shows a drop-down below its anchor, or above it where the screen has no
// room below, kept within the screen's width.
void showBelow(QWidget *popup, QWidget *anchor);
