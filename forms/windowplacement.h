#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where a window of the given size opens on a screen whose free area (without panels and docks)
// is available: centred on it. Where it is wider or taller than that area it keeps its size and
// its left or top edge on the area, so that the title bar, the menu and the search line stay
// within reach.
[[nodiscard]] QPoint centredWindowPosition(const QSize &size, const QRect &available);
