#pragma once

#include <QIcon>
#include <QImage>

namespace platform {

// The program's icon drawn at size x size pixels, to the same coordinates as
// packaging/tarvoner.svg (a 256 x 256 canvas).
QImage drawAppIcon(int size);

// The icon theme's "tarvoner" icon, or the drawn one where no theme has it (a build run from its
// folder, a desktop without the installed icons).
QIcon applicationIcon();

// Tells the desktop which program this is: the desktop file it was started from and its icon,
// which the panel shows for its windows.
void identifyApplication();

} // namespace platform
