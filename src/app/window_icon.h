#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>

namespace agi {

// The program's icon, a stack of three group cards, drawn on a 16 x 16 grid.
// One description of the cards gives the window's icon, the PNG files of
// every size and the scalable SVG file, so they cannot drift apart.

// The icon at size x size pixels, the cards scaled to fit.
QImage windowIconImage(int size);
// The same cards as an SVG document.
QByteArray windowIconSvg();
// The window's icon, with an image for each of the usual sizes.
QIcon windowIcon();

// The sizes the PNG files are made in (the freedesktop icon theme's).
inline constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

} // namespace agi
