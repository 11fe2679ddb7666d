// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// Draws a figure of the verification manual: axes with ticks and units, the
// series as lines or markers, a title and a legend, on a white image.

#include <QImage>

#include "Verification.h"

namespace kst::verify {

QImage PaintFigure(const Figure& figure, int width, int height);

}  // namespace kst::verify
