#pragma once
// The program's icon, painted at any size: a blue rounded tile with a white
// wave running into an eighth note (the same drawing as data/ondagui.svg,
// which the desktop uses).

#include <QIcon>
#include <QPixmap>

namespace ondalyre {

QPixmap paint_app_icon(int size);
QIcon app_icon();

}  // namespace ondalyre
