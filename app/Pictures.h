// The window's own pictures, drawn at run time: the open-folder icon and the logo.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace quorvel {

QIcon openFolderIcon();
QPixmap logoPicture(); // 125 x 31, transparent background

} // namespace quorvel
