#include "app/Pictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace quorvel {

QIcon openFolderIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(120, 90, 20));
    // Back of the folder with its tab, then the open front leaning forward.
    QPainterPath back;
    back.moveTo(1.5, 3.5);
    back.lineTo(6.5, 3.5);
    back.lineTo(7.5, 5.5);
    back.lineTo(13.5, 5.5);
    back.lineTo(13.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    painter.setBrush(QColor(230, 190, 80));
    painter.drawPath(back);
    QPainterPath front;
    front.moveTo(1.5, 13.5);
    front.lineTo(4.5, 7.5);
    front.lineTo(15.5, 7.5);
    front.lineTo(12.5, 13.5);
    front.closeSubpath();
    painter.setBrush(QColor(250, 215, 110));
    painter.drawPath(front);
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
    painter.setPen(QColor(245, 245, 245));
    painter.drawText(QRectF(1, 3, 123, 25), Qt::AlignCenter, QStringLiteral("HD DVD"));
    return pixmap;
}

} // namespace quorvel
