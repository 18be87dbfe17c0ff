#include "MdiArrangement.h"

#include <QMdiArea>
#include <QMdiSubWindow>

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

void tile(QMdiArea *area, bool stacked)
{
    const QList<QMdiSubWindow *> windows = openWindows(area);
    if (windows.isEmpty())
        return;
    const QRect space = area->viewport()->rect();
    const int count = int(windows.size());
    for (int i = 0; i < count; ++i) {
        const QRect cell = stacked
            ? QRect(0, space.height() * i / count, space.width(), space.height() / count)
            : QRect(space.width() * i / count, 0, space.width() / count, space.height());
        // Never smaller than the form needs: the area scrolls instead.
        windows[i]->setGeometry(QRect(cell.topLeft(), cell.size().expandedTo(windows[i]->minimumSizeHint())));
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
