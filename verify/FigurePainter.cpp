// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "FigurePainter.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <limits>

namespace kst::verify {
namespace {

// Draws one figure into a white RGB image. PaintFigure first scans the points for their ranges,
// NiceAxis rounds each range out to tick limits, and the mappings tx and ty turn data into pixels
// from those limits, so nothing can be placed before both axes exist. Grid, frame, labels, series
// and legend then share one painter; each stage sets the pen, font or clip it needs, because the
// one before leaves its own behind. The same drawing routine paints the series and their legend
// samples, so the two cannot differ in style.
QColor Colour(int index) {
    static const QColor palette[] = {QColor(0, 0, 0), QColor(31, 90, 200), QColor(214, 80, 20), QColor(40, 150, 60),
                                     QColor(150, 50, 170)};
    // An index outside the palette takes the nearest end: -1 gives the first colour, 7 the last.
    return palette[std::clamp(index, 0, 4)];
}

// The titles and labels hold UTF-8 characters such as λ and −, so the bytes are decoded as UTF-8.
QString Text(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// With log set, low, high and the tick positions are base-ten exponents and no longer data values;
// step is then one decade.
struct Axis {
    double low = 0.0;
    double high = 1.0;
    double step = 0.2;
    bool log = false;
};

// A tick step of 1, 2 or 5 times a power of ten giving about six intervals.
Axis NiceAxis(double low, double high, bool log) {
    Axis a;
    a.log = log;
    if (log) {
        // The range must be positive. For 3e-5 to 0.02 the exponents -4.5 and -1.7 widen to -5 and
        // -1.
        a.low = std::floor(std::log10(low));
        a.high = std::ceil(std::log10(high));
        // A range on a single exact power of ten has equal ends; one more decade keeps high - low,
        // a divisor in the mappings, above zero.
        if (a.high <= a.low) a.high = a.low + 1.0;
        a.step = 1.0;
        return a;
    }
    // A single repeated value gets a width of 1, as log10 of a zero step has no finite value.
    if (high <= low) high = low + 1.0;
    // For 0 to 23, raw is 3.83 and magnitude 1; the factors 1 and 2 are too small, so the step is
    // 5 and the axis ends at 25.
    const double raw = (high - low) / 6.0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = magnitude;
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        step = m * magnitude;
        if (step >= raw) break;
    }
    a.step = step;
    // The 1e-9 keeps a limit that already lies on a tick from moving one step further: 0.3 / 0.1
    // comes out just under 3 and would otherwise round down to 2.
    a.low = std::floor(low / step + 1e-9) * step;
    a.high = std::ceil(high / step - 1e-9) * step;
    return a;
}

QString TickLabel(const Axis& a, double v) {
    if (a.log) return QStringLiteral("1e%1").arg(static_cast<int>(std::lround(v)));
    // Ticks are reached by repeated addition, so zero may arrive as a tiny remainder, even a
    // negative one.
    if (std::fabs(v) < a.step * 1e-6) v = 0.0;
    // The step sets the decimals: 0.05 has log10 -1.3, floor -2, hence two; 20 needs none.
    const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(a.step) + 1e-9)));
    return QString::number(v, 'f', decimals);
}

}  // namespace

// Needs a running QGuiApplication for its fonts, and a height greater than the top margin and the
// bottom margin with its legend rows.
QImage PaintFigure(const Figure& figure, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    p.setFont(font);
    const QFontMetrics fm(font);

    // Ranges over every point.
    double xl = std::numeric_limits<double>::max(), xh = -xl, yl = xl, yh = -xl;
    const bool logY = figure.logLog || figure.logY;
    for (const Series& s : figure.series)
        for (const auto& [x, y] : s.points) {
            // Zero and negative values have no logarithm. The series loop below applies the same
            // test, so ranges and drawn points agree.
            if (logY && y <= 0.0) continue;
            xl = std::min(xl, x);
            xh = std::max(xh, x);
            yl = std::min(yl, y);
            yh = std::max(yh, y);
        }
    const Axis ax = NiceAxis(xl, xh, figure.logLog);
    const Axis ay = NiceAxis(yl, yh, figure.logLog || figure.logY);

    // The legend lies below the plot, off the data, in two columns.
    const int rowHeight = fm.height() + 4;
    // Rounds up: five series take three rows.
    const int legendRows = (static_cast<int>(figure.series.size()) + 1) / 2;
    // The bottom margin holds tick labels, axis label and legend; the legend box ends 66 pixels
    // plus its rows below the plot, 14 short of the margin.
    const int left = 90, right = 30, top = 50, bottom = 70 + legendRows * rowHeight + 10;
    const QRectF plot(left, top, width - left - right, height - top - bottom);
    auto tx = [&](double x) {
        const double v = ax.log ? std::log10(x) : x;
        return plot.left() + (v - ax.low) / (ax.high - ax.low) * plot.width();
    };
    auto ty = [&](double y) {
        const double v = ay.log ? std::log10(y) : y;
        const double t = (v - ay.low) / (ay.high - ay.low);
        // With yDown the low end lies at the top, as a depth axis needs.
        return figure.yDown ? plot.top() + t * plot.height() : plot.bottom() - t * plot.height();
    };

    // Grid, ticks and tick labels.
    p.setPen(QPen(QColor(225, 225, 225), 1));
    // Ticks are already in axis units, so x is computed here directly; tx would take the logarithm
    // a second time. The small excess on the limit keeps the last tick despite accumulated
    // rounding.
    for (double v = ax.low; v <= ax.high + ax.step * 1e-6; v += ax.step) {
        const double x = plot.left() + (v - ax.low) / (ax.high - ax.low) * plot.width();
        p.setPen(QPen(QColor(225, 225, 225), 1));
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.setPen(Qt::black);
        const QString label = TickLabel(ax, v);
        p.drawText(QPointF(x - fm.horizontalAdvance(label) / 2.0, plot.bottom() + fm.ascent() + 6), label);
    }
    for (double v = ay.low; v <= ay.high + ay.step * 1e-6; v += ay.step) {
        const double t = (v - ay.low) / (ay.high - ay.low);
        const double y = figure.yDown ? plot.top() + t * plot.height() : plot.bottom() - t * plot.height();
        p.setPen(QPen(QColor(225, 225, 225), 1));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(Qt::black);
        const QString label = TickLabel(ay, v);
        p.drawText(QPointF(plot.left() - 8 - fm.horizontalAdvance(label), y + fm.ascent() / 2.0 - 1), label);
    }
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(plot);
    // Zero lines of linear axes, where they fall inside.
    p.setPen(QPen(QColor(150, 150, 150), 1));
    if (!ax.log && ax.low < 0.0 && ax.high > 0.0)
        p.drawLine(QPointF(tx(0.0), plot.top()), QPointF(tx(0.0), plot.bottom()));
    if (!ay.log && ay.low < 0.0 && ay.high > 0.0)
        p.drawLine(QPointF(plot.left(), ty(0.0)), QPointF(plot.right(), ty(0.0)));

    // Title and axis labels.
    QFont bold = font;
    bold.setPixelSize(16);
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(Qt::black);
    p.drawText(QRectF(0, 10, width, 30), Qt::AlignHCenter | Qt::AlignVCenter, Text(figure.title));
    p.setFont(font);
    p.drawText(QRectF(plot.left(), plot.bottom() + 30, plot.width(), 24), Qt::AlignHCenter | Qt::AlignVCenter,
               Text(figure.xLabel));
    p.save();
    // After the turn the label's width runs along the plot's height. The save and restore around
    // it keep the turn from later drawing.
    p.translate(18, plot.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-plot.height() / 2, -10, plot.height(), 24), Qt::AlignHCenter | Qt::AlignVCenter,
               Text(figure.yLabel));
    p.restore();

    // The series, clipped to the plot.
    p.setClipRect(plot.adjusted(-6, -6, 6, 6));
    auto marker = [&](const Series& s, QPointF c) {
        if (s.style == Series::Style::Squares) {
            p.drawRect(QRectF(c.x() - 4, c.y() - 4, 8, 8));
        } else if (s.style == Series::Style::Triangles) {
            const QPointF t[] = {c + QPointF(0, -5), c + QPointF(4.5, 3.5), c + QPointF(-4.5, 3.5)};
            p.drawPolygon(t, 3);
        } else if (s.style == Series::Style::Crosses) {
            p.drawLine(c + QPointF(-4.5, -4.5), c + QPointF(4.5, 4.5));
            p.drawLine(c + QPointF(-4.5, 4.5), c + QPointF(4.5, -4.5));
        } else {
            p.drawEllipse(c, 3.5, 3.5);
        }
    };
    auto drawSeries = [&](const Series& s, const std::vector<QPointF>& pts) {
        const QColor c = Colour(s.colour);
        if (s.style == Series::Style::Line || s.style == Series::Style::Dashed) {
            QPen pen(c, s.style == Series::Style::Line ? 2.0 : 1.5);
            if (s.style == Series::Style::Dashed) pen.setStyle(Qt::DashLine);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            for (std::size_t i = 1; i < pts.size(); ++i) p.drawLine(pts[i - 1], pts[i]);
        } else {
            p.setPen(QPen(c, 1.6));
            p.setBrush(Qt::NoBrush);
            for (const QPointF& q : pts) marker(s, q);
        }
    };
    for (const Series& s : figure.series) {
        std::vector<QPointF> pts;
        // A line joins the neighbours of a dropped point directly.
        for (const auto& [x, y] : s.points)
            if (!(logY && y <= 0.0)) pts.emplace_back(tx(x), ty(y));
        drawSeries(s, pts);
    }
    // The legend lies outside the clip rectangle.
    p.setClipping(false);

    // Legend below the axis label.
    const double columnWidth = plot.width() / 2.0;
    const QRectF box(plot.left(), plot.bottom() + 58, plot.width(), legendRows * rowHeight + 8);
    p.setPen(QPen(QColor(120, 120, 120), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);
    for (std::size_t i = 0; i < figure.series.size(); ++i) {
        const Series& s = figure.series[i];
        const double x0 = box.left() + columnWidth * static_cast<double>(i % 2);
        const double y = box.top() + 4 + rowHeight * static_cast<double>(i / 2) + rowHeight / 2.0;
        // Line styles need two points to show; marker styles get one, at the middle of that line.
        const std::vector<QPointF> sample = s.style == Series::Style::Line || s.style == Series::Style::Dashed
                                                ? std::vector<QPointF>{{x0 + 8, y}, {x0 + 44, y}}
                                                : std::vector<QPointF>{{x0 + 26, y}};
        drawSeries(s, sample);
        p.setPen(Qt::black);
        p.drawText(QPointF(x0 + 52, y + fm.ascent() / 2.0 - 1), Text(s.name));
    }
    // The painter must let go of the image before it is returned.
    p.end();
    return image;
}

}  // namespace kst::verify
