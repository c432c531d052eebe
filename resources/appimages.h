#pragma once

class QIcon;
class QPixmap;

// The pictures the program carries in itself, painted at build time by logogen.
namespace appimages {

// The emblem shown in the About window, 400 × 400 with a transparent background.
QPixmap logo();

// The program's icon, painted at each size of the desktop's icon folders (16 to 256 pixels).
QIcon applicationIcon();

} // namespace appimages

// Makes the program's icon the one of every window that does not set its own.
void installApplicationIcon();
