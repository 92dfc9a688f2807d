#pragma once

#include <QString>
#include <QTextOption>

// How the grid and its tooltips show a text of any length. What is stored is
// never touched; only what is painted or hovered is cut, because laying out
// a million characters on every paint or hover would stall the window.
namespace ShortText {

// The most characters a cell or a tooltip shows of one text.
inline constexpr qsizetype CellLimit = 1000;
inline constexpr qsizetype TipLimit = 2000;

// The first `limit` characters of `text` followed by "…", or `text` itself
// when it is no longer; never half of a character beyond the BMP.
QString cut(const QString &text, qsizetype limit);

// A tooltip that shows `text` exactly as it stands (cut to TipLimit), line
// breaks and blanks included. QToolTip guesses whether a text is markup;
// this one is always markup whose every character is escaped, so a text
// such as <img src="…"> is shown, never loaded.
QString plainToolTip(const QString &text);

// How a text box breaks `text` into lines. Breaking at word boundaries
// searches back for a boundary on every line it makes, so a pasted line of
// a million characters without blanks would take minutes to lay out; such a
// long text is broken anywhere, which is quick. The text itself is whole.
QTextOption::WrapMode wrapFor(const QString &text);

} // namespace ShortText
