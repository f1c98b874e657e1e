// The open-folder icon and the HD DVD logo, painted at run time so no picture file ships.
#include "app/Pictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <initializer_list>

namespace quorvel {

// Paints in two passes, back then front, on a transparent 16 x 16 pixmap. The corners lie at half
// pixels so that the one-pixel outline, centred on them, covers whole pixels: a vertical edge at x
// = 1.5 fills the column from 1 to 2.
QIcon openFolderIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(120, 90, 20));
    // Back of the folder with its tab, then the open front leaning forward.
    const auto fill = [&painter](std::initializer_list<QPointF> corners, const QColor& colour) {
        QPainterPath outline;
        outline.addPolygon(QPolygonF(corners));
        // addPolygon leaves the path open; closing it gives the outline its last edge.
        outline.closeSubpath();
        painter.setBrush(colour);
        painter.drawPath(outline);
    };
    fill({{1.5, 3.5}, {6.5, 3.5}, {7.5, 5.5}, {13.5, 5.5}, {13.5, 13.5}, {1.5, 13.5}},
         QColor(230, 190, 80));
    // Painted second, so that it covers the lower part of the back.
    fill({{1.5, 13.5}, {4.5, 7.5}, {15.5, 7.5}, {12.5, 13.5}}, QColor(250, 215, 110));
    return QIcon(pixmap);
}

QPixmap logoPicture() {
    QPixmap pixmap(125, 31);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(30, 30, 30));
    painter.drawRoundedRect(QRectF(1, 3, 123, 25), 12, 12);
    QFont font(QStringLiteral("Sans Serif"));
    font.setBold(true);
    font.setPixelSize(17);
    painter.setFont(font);
    // The shape was filled without a pen, but drawText takes its colour from the pen, so one is
    // set only now.
    painter.setPen(QColor(245, 245, 245));
    painter.drawText(QRectF(1, 3, 123, 25), Qt::AlignCenter, QStringLiteral("HD DVD"));
    return pixmap;
}

QIcon applicationIcon() {
    QIcon icon;
    // Each size has its own file, so 48 reads :/icon/48.png.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icon/%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

} // namespace quorvel
