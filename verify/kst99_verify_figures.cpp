// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// kst99-verify-figures DIR: draws the figures of the verification manual into
// DIR as PNG files, from the same analyses as the manual's text.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>

#include "FigurePainter.h"
#include "Verification.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kst99-verify-figures DIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const kst::verify::Verification v = kst::verify::RunVerification();
    int status = v.failures.empty() ? 0 : 1;
    for (const kst::verify::Figure& f : v.figures) {
        const QString path = dir.filePath(QString::fromStdString(f.file));
        const QImage image = kst::verify::PaintFigure(f, 900, 600);
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "kst99-verify-figures: cannot write %s\n", path.toLocal8Bit().constData());
            status = 1;
        }
    }
    return status;
}
