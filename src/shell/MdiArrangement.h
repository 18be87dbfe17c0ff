#pragma once

class QMdiArea;

// Arrangements of the session windows inside the main window; none makes
// a window smaller than its form needs, and the tiles never overlap.
namespace MdiArrangement {

// One above the other, each as wide as the area; in more columns when the
// area is too low for all of them.
void tileHorizontally(QMdiArea *area);
// Side by side, each as high as the area; in more rows when the area is too
// narrow for all of them.
void tileVertically(QMdiArea *area);
// Each a step below and right of the one before, at the size it asks for.
void cascade(QMdiArea *area);
// Minimized windows in a row along the bottom edge.
void arrangeIcons(QMdiArea *area);

} // namespace MdiArrangement
