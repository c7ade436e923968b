/*
 * Draws a calibration curve as a Qt widget: SetPoints stores percent/distance pairs and an index,
 * and paintEvent scales them into an area inset by 8 pixels, joins the known points and rings the
 * indexed one.
 */
#include "setup/OpeningPlot.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace orv {

TOpeningPlot::TOpeningPlot(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OpeningPlot"));
    setMinimumHeight(90);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TOpeningPlot::SetPoints(std::vector<TPoint> points, int current)
{
    fPoints = std::move(points);
    fCurrent = current;
    update();
}

void TOpeningPlot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(8, 8, -8, -8);
    // A widget no larger than the 16 pixels of inset shows only the black ground.
    if (area.width() <= 0 || area.height() <= 0)
        return;
    QPen pen(Qt::white);
    pen.setWidthF(1);
    p.setPen(pen);
    p.drawLine(area.bottomLeft(), area.bottomRight());
    p.drawLine(area.bottomLeft(), area.topLeft());

    double top = 0;
    for (const auto& pt : fPoints)
        if (std::isfinite(pt.distance))
            top = std::max(top, pt.distance);
    // With no finite positive distance the scale falls back to 1, so the division below is never
    // by zero.
    if (!(top > 0))
        top = 1;
    const auto at = [&](const TPoint& pt) {
        // Example: in an area 200 wide, percent 50 lands 100 pixels right of its left edge, and a
        // distance equal to top lands on its top edge.
        return QPointF(area.left() + area.width() * std::clamp(pt.percent, 0.0, 100.0) / 100.0,
                       area.bottom() - area.height() * std::clamp(pt.distance, 0.0, top) / top);
    };
    pen.setWidthF(2);
    p.setPen(pen);
    QPainterPath line;
    bool started = false;
    for (const auto& pt : fPoints) {
        // A NaN distance breaks the line, so the next known point starts a new segment with
        // moveTo.
        if (!std::isfinite(pt.distance)) {
            started = false;
            continue;
        }
        if (started)
            line.lineTo(at(pt));
        else
            line.moveTo(at(pt));
        started = true;
    }
    p.drawPath(line);
    // The ring is drawn only for an index inside the list whose point has a finite distance.
    if (fCurrent >= 0 && size_t(fCurrent) < fPoints.size() && std::isfinite(fPoints[size_t(fCurrent)].distance))
        p.drawEllipse(at(fPoints[size_t(fCurrent)]), 5, 5);
}

} // namespace orv
