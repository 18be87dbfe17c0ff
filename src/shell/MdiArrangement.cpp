#include "MdiArrangement.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>

namespace MdiArrangement {
namespace {

QList<QMdiSubWindow *> openWindows(QMdiArea *area)
{
    QList<QMdiSubWindow *> windows;
    for (QMdiSubWindow *window : area->subWindowList(QMdiArea::CreationOrder)) {
        if (!window->isMinimized() && window->isVisible())
            windows << window;
    }
    return windows;
}

// Tiles in lines: side by side (or stacked) as many as fit at the size the
// largest form needs, further lines beside (or below) them, so windows never
// overlap. The lines are filled evenly (four windows make two of two) and the
// windows of a shorter last line share its length.
void tile(QMdiArea *area, bool stacked)
{
    const QList<QMdiSubWindow *> windows = openWindows(area);
    if (windows.isEmpty())
        return;
    QSize least;
    for (const QMdiSubWindow *window : windows)
        least = least.expandedTo(window->minimumSizeHint());
    const QSize space = area->viewport()->size();
    const int count = int(windows.size());
    const int along = stacked ? space.height() : space.width();
    const int across = stacked ? space.width() : space.height();
    const int leastAlong = qMax(1, stacked ? least.height() : least.width());
    const int leastAcross = qMax(1, stacked ? least.width() : least.height());
    const int fit = std::clamp(along / leastAlong, 1, count);
    const int lines = (count + fit - 1) / fit;
    const int perLine = (count + lines - 1) / lines;
    // Never smaller than the forms need: the area scrolls instead.
    const int lineThickness = qMax(across / lines, leastAcross);
    for (int i = 0; i < count; ++i) {
        const int line = i / perLine;
        const int inLine = qMin(perLine, count - line * perLine);
        const int length = qMax(along / inLine, leastAlong);
        const int place = i % perLine;
        const QRect cell = stacked
            ? QRect(line * lineThickness, place * length, lineThickness, length)
            : QRect(place * length, line * lineThickness, length, lineThickness);
        windows[i]->setGeometry(cell);
    }
}

} // namespace

void tileHorizontally(QMdiArea *area)
{
    tile(area, true);
}

void tileVertically(QMdiArea *area)
{
    tile(area, false);
}

void cascade(QMdiArea *area)
{
    const int step = area->fontMetrics().height() + 8;
    int offset = 0;
    for (QMdiSubWindow *window : openWindows(area)) {
        window->setGeometry(QRect(QPoint(offset, offset), window->sizeHint().expandedTo(window->minimumSizeHint())));
        window->raise();
        offset += step;
    }
}

void arrangeIcons(QMdiArea *area)
{
    int x = 0;
    const int bottom = area->viewport()->height();
    for (QMdiSubWindow *window : area->subWindowList(QMdiArea::CreationOrder)) {
        if (!window->isMinimized())
            continue;
        window->move(x, bottom - window->height());
        x += window->width();
    }
}

} // namespace MdiArrangement
