// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// kst99-render-icon IN.svg SIZE OUT.png: draws the program's icon at SIZE x SIZE
// pixels, for the icon theme's fixed sizes, when the program is built.
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "Usage: kst99-render-icon IN.svg SIZE OUT.png\n");
        return 2;
    }
    const int size = std::atoi(argv[2]);
    if (size < 1 || size > 4096) {
        std::fprintf(stderr, "kst99-render-icon: size %s is not between 1 and 4096\n", argv[2]);
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "kst99-render-icon: %s is not a picture it can draw\n", argv[1]);
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    if (!image.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "kst99-render-icon: %s not written\n", argv[3]);
        return 1;
    }
    return 0;
}
