// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// kst99-verify-figures DIR: draws the figures of the verification manual into
// DIR as PNG files, from the same analyses as the manual's text; each PNG
// carries the hash of its data under the text key "KST99-figure-data".
// kst99-verify-figures --check DIR: fails (status 1) when a PNG in DIR is
// missing or carries another hash than the data computed now.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <cstring>

#include "FigurePainter.h"
#include "Verification.h"

namespace {
const QString kDataKey = QStringLiteral("KST99-figure-data");
}

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: kst99-verify-figures [--check] DIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[argc - 1]));
    const kst::verify::Verification v = kst::verify::RunVerification();
    int status = v.failures.empty() ? 0 : 1;
    for (const kst::verify::Figure& f : v.figures) {
        const QString path = dir.filePath(QString::fromStdString(f.file));
        const QString hash = QString::fromStdString(kst::verify::FigureDataHash(f));
        if (check) {
            const QImage committed(path);
            if (committed.isNull() || committed.text(kDataKey) != hash) {
                std::fprintf(stderr,
                             "kst99-verify-figures: %s is missing or drawn from other data; redraw it with the "
                             "build target verification_figures\n",
                             path.toLocal8Bit().constData());
                status = 1;
            }
            continue;
        }
        QImage image = kst::verify::PaintFigure(f, 900, 640);
        image.setText(kDataKey, hash);
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "kst99-verify-figures: cannot write %s\n", path.toLocal8Bit().constData());
            status = 1;
        }
    }
    if (check && status == 0) std::printf("verification figures drawn from the current data\n");
    return status;
}
