// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// The installed icon: the SVG shows the window's own picture, and the theme's
// PNGs drawn from it at build time have their sizes and its colours.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>
#include <cstdlib>

#include "ui/ButtonPictures.h"

namespace {

bool Near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

QString Describe(QColor c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

const QColor kSky(0, 255, 255);
const QColor kSoil(200, 160, 100);
const QColor kPile(90, 90, 90);

}  // namespace

class TestIcon : public QObject {
    Q_OBJECT

private slots:
    // Drawn at the window icon's own 32 px, the SVG gives the window's picture
    // pixel for pixel, but for the anti-aliased edges of the load arrow.
    void SvgIsTheWindowPicture() {
        QSvgRenderer renderer(QStringLiteral(KST99_ICON_SVG));
        QVERIFY(renderer.isValid());
        QImage svg(32, 32, QImage::Format_ARGB32);
        svg.fill(Qt::transparent);
        QPainter painter(&svg);
        renderer.render(&painter);
        painter.end();
        const QImage window = kst::WindowPicture().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(window.size(), svg.size());
        int differing = 0;
        QString first;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                if (Near(svg.pixelColor(x, y), window.pixelColor(x, y), 48)) continue;
                if (differing++ == 0) {
                    first = QStringLiteral("(%1, %2): SVG %3, window %4")
                                .arg(x)
                                .arg(y)
                                .arg(Describe(svg.pixelColor(x, y)), Describe(window.pixelColor(x, y)));
                }
            }
        }
        // The arrow's three strokes cover about 40 of the 1024 pixels.
        QVERIFY2(differing <= 24, qPrintable(QStringLiteral("%1 pixels differ, first %2").arg(differing).arg(first)));
    }

    void ThemePngHasItsSizeAndThePicture_data() {
        QTest::addColumn<int>("size");
        for (const int size : {16, 32, 48, 64, 128, 256}) QTest::newRow(qPrintable(QString::number(size))) << size;
    }
    void ThemePngHasItsSizeAndThePicture() {
        QFETCH(int, size);
        const QString path = QStringLiteral(KST99_ICON_PNG_DIR "/%1x%1/kst99.png").arg(size);
        QImage png(path);
        QVERIFY2(!png.isNull(), qPrintable(path));
        QCOMPARE(png.size(), QSize(size, size));
        png = png.convertToFormat(QImage::Format_ARGB32);
        struct Sample {
            double x, y;
            QColor colour;
            const char* what;
        };
        for (const Sample& s : {Sample{0.15, 0.2, kSky, "sky"}, Sample{0.15, 0.75, kSoil, "soil"},
                                Sample{0.5, 0.75, kPile, "pile"}, Sample{0.85, 0.75, kSoil, "soil"}}) {
            const QColor got = png.pixelColor(int(s.x * size), int(s.y * size));
            QVERIFY2(
                Near(got, s.colour, 24),
                qPrintable(QStringLiteral("%1 at %2 px: %3").arg(QLatin1String(s.what)).arg(size).arg(Describe(got))));
        }
    }
};

QTEST_MAIN(TestIcon)
#include "test_icon.moc"
