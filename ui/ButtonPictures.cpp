// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "ButtonPictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygon>
#include <functional>

#include "model/Fonts.h"

namespace kst {
namespace {

// Paints small icons in code, with no image files. Every picture function hands a painting lambda
// to Draw, which runs it at once on a fresh transparent pixmap and wraps the result in a new icon.
// Nothing is cached or shared between calls. Within a lambda the order of calls matters, because
// later shapes cover earlier ones.
constexpr int kSize = 16;

QIcon Draw(int size, const std::function<void(QPainter&)>& paint) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // Without smoothing, lines fall on whole pixels and stay crisp at this size.
    painter.setRenderHint(QPainter::Antialiasing, false);
    paint(painter);
    // Painting must have ended before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

QIcon OpenPicture() {
    return Draw(kSize, [](QPainter& p) {
        p.setPen(QColor(96, 64, 0));
        p.setBrush(QColor(255, 200, 60));
        p.drawPolygon(
            QPolygon({QPoint(1, 3), QPoint(6, 3), QPoint(7, 5), QPoint(13, 5), QPoint(13, 13), QPoint(1, 13)}));
        p.setBrush(QColor(255, 230, 120));
        // The front flap shares the bottom edge with the back and is drawn second to cover it.
        p.drawPolygon(QPolygon({QPoint(3, 7), QPoint(15, 7), QPoint(13, 13), QPoint(1, 13)}));
    });
}

QIcon NewPicture() {
    return Draw(kSize, [](QPainter& p) {
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygon({QPoint(3, 1), QPoint(10, 1), QPoint(13, 4), QPoint(13, 14), QPoint(3, 14)}));
        p.drawPolyline(QPolygon({QPoint(10, 1), QPoint(10, 4), QPoint(13, 4)}));
    });
}

QIcon SavePicture() {
    return Draw(kSize, [](QPainter& p) {
        p.setPen(Qt::black);
        p.setBrush(QColor(0, 0, 160));
        // A one-pixel outline adds a pixel to each dimension: this covers 1 to 14, leaving a clear
        // margin in 16.
        p.drawRect(1, 1, 13, 13);
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 7, 5);
        p.setBrush(QColor(192, 192, 192));
        p.drawRect(4, 9, 7, 5);
        p.fillRect(8, 2, 2, 3, QColor(0, 0, 160));
    });
}

QIcon PrintPicture() {
    return Draw(kSize, [](QPainter& p) {
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 7, 5);
        p.setBrush(QColor(192, 192, 192));
        // The body hides the lower edge of the rear sheet; the front sheet then covers the body.
        p.drawRect(1, 6, 13, 6);
        p.setBrush(Qt::white);
        p.drawRect(4, 10, 7, 4);
        p.fillRect(11, 8, 2, 1, QColor(0, 160, 0));
    });
}

QIcon CalcPicture() {
    return Draw(kSize, [](QPainter& p) {
        p.fillRect(0, 6, 16, 10, QColor(200, 160, 100));
        p.fillRect(6, 5, 4, 10, QColor(110, 110, 110));
        p.setPen(QColor(200, 0, 0));
        p.drawLine(8, 0, 8, 4);
        p.drawLine(6, 2, 8, 4);
        p.drawLine(10, 2, 8, 4);
    });
}

QIcon HelpPicture() {
    return Draw(kSize, [](QPainter& p) {
        p.setPen(Qt::black);
        p.setBrush(QColor(255, 255, 160));
        p.drawEllipse(1, 1, 13, 13);
        QFont font(QString::fromLatin1(kSansFamily));
        // A pixel size keeps the glyph inside the circle whatever the screen resolution.
        font.setPixelSize(12);
        font.setBold(true);
        p.setFont(font);
        p.setPen(QColor(0, 0, 160));
        p.drawText(QRect(1, 1, 14, 14), Qt::AlignCenter, QStringLiteral("?"));
    });
}

QIcon WindowPicture() {
    return Draw(32, [](QPainter& p) {
        p.fillRect(0, 0, 32, 32, QColor(0, 255, 255));
        p.fillRect(0, 10, 32, 22, QColor(200, 160, 100));
        p.fillRect(13, 8, 6, 22, QColor(90, 90, 90));
        p.setPen(QPen(QColor(220, 0, 0), 2));
        p.drawLine(16, 0, 16, 6);
        p.drawLine(12, 3, 16, 7);
        p.drawLine(20, 3, 16, 7);
        p.setPen(Qt::black);
        // The frame comes last so nothing overpaints it; 31 plus the outline fills all 32 pixels.
        p.drawRect(0, 0, 31, 31);
    });
}

}  // namespace kst
