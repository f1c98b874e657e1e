// The window's own pictures: the open-folder icon and the logo, drawn at run time, and the
// application's icon, rendered at build time from its SVG.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace quorvel {

QIcon openFolderIcon();
QPixmap logoPicture();   // 125 x 31, transparent background
QIcon applicationIcon(); // every size that the icon themes get

} // namespace quorvel
