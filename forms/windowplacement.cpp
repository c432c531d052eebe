/*
 * Centres a window of the given size on the free area, clamping its top-left corner onto that
 * area.
 */
#include "forms/windowplacement.h"

#include <QtGlobal>

QPoint centredWindowPosition(const QSize &size, const QRect &available)
{
    const QPoint centred = available.center() - QRect(QPoint(0, 0), size).center();
    return { qMax(available.left(), centred.x()), qMax(available.top(), centred.y()) };
}
