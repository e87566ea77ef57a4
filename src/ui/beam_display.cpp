#include "ui/beam_display.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kWidgetWidth = 140;
constexpr int kWidgetHeight = 180;
constexpr int kSectorMargin = 40;
constexpr int kAxisOverhang = 4;
constexpr int kSixteenths = 16;      // QPainter arcs count sixteenths of a degree
// Qt arcs start at 3 o'clock and turn counter-clockwise; elevation 0 points
// left, so elevation e lies at 180 - e.
constexpr int kSectorStart = 180 - BeamDisplay::kHighestElevation;                      // 80
constexpr int kSectorSpan = BeamDisplay::kHighestElevation - BeamDisplay::kLowestElevation; // 130
constexpr int kMarkSize = 8;

const QColor kSectorColour(0, 0, 0);
const QColor kBeamColour(255, 255, 0);
const QColor kScaleColour(0, 128, 0);
const QColor kAxisColour(0, 192, 0);
const QColor kSiteColour(0, 255, 0);

QPen beamPen(const QColor &colour, int width)
{
    return QPen(QBrush(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

// Rim point at elevation `degrees` seen from the pivot; offsets truncated toward zero.
QPoint elevationPoint(int px, int py, int r, double degrees)
{
    const double e = degrees * kPi / 180.0;
    return QPoint(px - static_cast<int>(r * std::cos(e)), py - static_cast<int>(r * std::sin(e)));
}

void drawCentredArc(QPainter &p, int px, int py, int diameter)
{
    const int half = diameter / 2;
    p.drawArc(px - half, py - half, diameter, diameter, kSectorStart * kSixteenths,
              kSectorSpan * kSixteenths);
}

} // namespace

BeamDisplay::BeamDisplay(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(kWidgetWidth, kWidgetHeight);
    installEventFilter(this);
}

int BeamDisplay::limitedElevation(int degrees)
{
    return std::clamp(degrees, kLowestElevation, kHighestElevation);
}

double BeamDisplay::pointedElevation(int width, int height, int x, int y)
{
    const int px = width * 9 / 10;
    const int py = height / 2;
    double e = std::atan2(double(py - y), double(px - x)) * (180.0 / kPi);
    if (e >= kHighestElevation)
        e = kHighestElevation;
    if (e <= kLowestElevation)
        e = kLowestElevation;
    return e;
}

int BeamDisplay::takeElevationRequest()
{
    requestPending = false;
    return static_cast<int>(requestedElevation);
}

void BeamDisplay::setElevation(int degrees)
{
    // Limited here as well as in the painting so that the value does not
    // depend on whether the widget happened to be painted.
    shownElevation = limitedElevation(degrees);
    if (!paintedValid || shownElevation != paintedElevation || siteElevation != paintedSite)
        update();
    emit elevationChanged(shownElevation);
}

void BeamDisplay::mousePress(QMouseEvent *event)
{
    pointAt(event->pos());
}

void BeamDisplay::mouseRelease(QMouseEvent *event)
{
    pointAt(event->pos());
}

void BeamDisplay::mouseMove(QMouseEvent *event)
{
    pointAt(event->pos());
}

void BeamDisplay::pointAt(const QPoint &position)
{
    if (locked)
        return;
    // A newer pointing replaces one not yet taken.
    requestPending = true;
    requestedElevation = pointedElevation(width(), height(), position.x(), position.y());
}

bool BeamDisplay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            mousePress(static_cast<QMouseEvent *>(event));
            break;
        case QEvent::MouseButtonRelease:
            mouseRelease(static_cast<QMouseEvent *>(event));
            break;
        case QEvent::MouseMove:
            mouseMove(static_cast<QMouseEvent *>(event));
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void BeamDisplay::paintEvent(QPaintEvent *event)
{
    // Only a paint of all that can be seen of the display shows one beam
    // everywhere (its parent box cuts off its lowest rows).
    const bool whole = visibleRegion().subtracted(event->region()).isEmpty();
    const bool same = paintedValid && limitedElevation(shownElevation) == paintedElevation && siteElevation == paintedSite;
    if (whole) {
        paintedElevation = limitedElevation(shownElevation);
        paintedSite = siteElevation;
        paintedValid = true;
    } else if (!same) {
        paintedValid = false;
    }
    QPainter p(this);
    const int px = width() * 9 / 10;
    const int py = height() / 2;
    const int d = height() - kSectorMargin;
    const int r = d / 2;

    // Sector, outlined with the painter's own pen. The sector and the scale
    // are the same at every paint: kept as pictures.
    const QRect view(0, 0, width(), height());
    p.setBrush(QBrush(kSectorColour, Qt::SolidPattern));
    sectorLayer.paint(p, view, QString(), [&](QPainter &q) {
        q.drawPie(px - r, py - r, d, d, kSectorStart * kSixteenths, kSectorSpan * kSixteenths);
    });

    // Beam.
    shownElevation = limitedElevation(shownElevation);
    p.setPen(beamPen(kBeamColour, 3));
    p.drawLine(QPoint(px, py), elevationPoint(px, py, r, shownElevation));

    // Scale: rim, two inner arcs, the cross, the 30/60 rays and the limits.
    p.setBrush(Qt::NoBrush);
    scaleLayer.paint(p, view, QString(), [&](QPainter &q) {
        q.setPen(beamPen(kScaleColour, 2));
        drawCentredArc(q, px, py, d);
        q.setPen(beamPen(kScaleColour, 1));
        drawCentredArc(q, px, py, d - d / 3);
        drawCentredArc(q, px, py, d - 2 * (d / 3));
        q.setPen(beamPen(kAxisColour, 1));
        q.drawLine(px - r - kAxisOverhang, py, px + kAxisOverhang, py);
        q.drawLine(px, py - r - kAxisOverhang, px, py + kAxisOverhang);
        q.setPen(beamPen(kScaleColour, 1));
        q.drawLine(QPoint(px, py), elevationPoint(px, py, r, 30));
        q.drawLine(QPoint(px, py), elevationPoint(px, py, r, 60));
        q.setPen(beamPen(kScaleColour, 2));
        q.drawLine(QPoint(px, py), elevationPoint(px, py, r, kHighestElevation));
        q.drawLine(QPoint(px, py), elevationPoint(px, py, r, kLowestElevation));
    });

    // Launch-site mark on the rim, like the one of the azimuth dial.
    const QPoint site = elevationPoint(px, py, r, limitedElevation(siteElevation));
    p.setPen(beamPen(kSiteColour, 5));
    p.drawEllipse(site.x() - 4, site.y() - 4, kMarkSize, kMarkSize);
}
