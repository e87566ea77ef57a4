#include "ui/azimuth_display.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kDegreesPerTurn = 360;
// The dial's own value of pi: kept so the needle lands on the same pixels
// as it always has.
constexpr double kDialPi = 3.1415926;
constexpr int kWidgetSize = 180;
constexpr int kDiscMargin = 40;      // room around the disc for the letters
constexpr int kAxisOverhang = 4;     // the cross lines reach past the rim
constexpr int kLetterGap = 8;
constexpr int kErrorPixelsPerUnit = 9;
constexpr int kMarkSize = 8;
constexpr double kRayStep = 22.5;
constexpr int kNoTrackLength = 30;   // the short red line before the first report
constexpr double kNoTrackAngle = 30.0;

const QColor kDiscColour(0, 0, 0);
const QColor kAlarmDiscColour(160, 0, 0);
const QColor kNeedleColour(255, 255, 0);
const QColor kGridColour(0, 128, 0);
const QColor kAxisColour(0, 192, 0);
const QColor kSiteColour(0, 255, 0);
const QColor kErrorColour(0, 0, 255);
const QColor kNoTrackColour(255, 0, 0);

QPen dialPen(const QColor &colour, int width)
{
    return QPen(QBrush(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

double radiansOf(double degrees)
{
    return degrees * kDialPi / 180.0;
}

// Point at distance `length` from the centre, 0 degrees up, clockwise;
// each offset truncated toward zero.
QPoint dialPoint(int cx, int cy, int length, double degrees)
{
    const double a = radiansOf(degrees);
    return QPoint(cx + static_cast<int>(length * std::sin(a)),
                  cy - static_cast<int>(length * std::cos(a)));
}

void drawCentredCircle(QPainter &p, int cx, int cy, int diameter)
{
    const int half = diameter / 2;
    p.drawEllipse(cx - half, cy - half, diameter, diameter);
}

void drawErrorPoint(QPainter &p, int cx, int cy, double ea, double ee, const QColor &colour)
{
    p.setPen(dialPen(colour, 5));
    p.drawEllipse(cx + AzimuthDisplay::errorPixelOffset(ea) - 5,
                  cy + AzimuthDisplay::errorPixelOffset(ee) - 5, kMarkSize, kMarkSize);
}

} // namespace

AzimuthDisplay::AzimuthDisplay(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(kWidgetSize, kWidgetSize);
    watchParents();
}

void AzimuthDisplay::watchParents()
{
    for (QWidget *w = parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        w->removeEventFilter(this);
        w->installEventFilter(this);
    }
}

int AzimuthDisplay::rowsInView() const
{
    // The display's rectangle cut by each parent's, in the display's
    // coordinates.
    QRect inView = rect();
    QPoint offset(0, 0);
    for (const QWidget *w = this; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        offset += w->pos();
        inView &= QRect(-offset, w->parentWidget()->size());
    }
    return inView.isEmpty() ? height() : inView.bottom() + 1;
}

bool AzimuthDisplay::event(QEvent *e)
{
    if (e->type() == QEvent::ParentChange)
        watchParents();
    if ((e->type() == QEvent::Move || e->type() == QEvent::Resize) && paintedRows >= 0
        && rowsInView() != paintedRows)
        update();
    return QWidget::event(e);
}

bool AzimuthDisplay::eventFilter(QObject *watched, QEvent *e)
{
    if ((e->type() == QEvent::Move || e->type() == QEvent::Resize) && paintedRows >= 0
        && rowsInView() != paintedRows)
        update();
    return QWidget::eventFilter(watched, e);
}

int AzimuthDisplay::normalizedAzimuth(int degrees)
{
    // Same result as adding 360 while below 0 and subtracting 360 while
    // above 360, without looping over a wild value.
    if (degrees < 0) {
        degrees %= kDegreesPerTurn;
        if (degrees < 0)
            degrees += kDegreesPerTurn;
    } else if (degrees > kDegreesPerTurn) {
        degrees = (degrees - 1) % kDegreesPerTurn + 1;
    }
    return degrees;
}

int AzimuthDisplay::siteMarkAzimuth(int degrees)
{
    // 1..360: fold into 0..359 first (long long keeps INT_MIN safe).
    long long folded = static_cast<long long>(degrees) % kDegreesPerTurn;
    if (folded < 0)
        folded += kDegreesPerTurn;
    return folded == 0 ? kDegreesPerTurn : static_cast<int>(folded);
}

int AzimuthDisplay::errorPixelOffset(double error)
{
    const float e = static_cast<float>(error);
    if (!std::isfinite(e))
        return 0;
    // Far outside the widget anyway; keeps the float-to-int conversion defined.
    const float scaled = std::clamp(kErrorPixelsPerUnit * e, -100000.0f, 100000.0f);
    return static_cast<int>(scaled);
}

void AzimuthDisplay::setAzimuth(int degrees)
{
    azimuthSet = true;
    shownAzimuth = normalizedAzimuth(degrees);
    if (!paintedValid || !(look() == painted))
        update();
    emit azimuthChanged(shownAzimuth);
}

bool AzimuthDisplay::Look::operator==(const Look &o) const
{
    return azimuth == o.azimuth && site == o.site && errorX == o.errorX && errorY == o.errorY && set == o.set
           && alarm == o.alarm && errorValid == o.errorValid;
}

AzimuthDisplay::Look AzimuthDisplay::look() const
{
    return {shownAzimuth, siteMarkAzimuth(siteAzimuth), errorPixelOffset(errorAzimuth), errorPixelOffset(errorElevation),
            azimuthSet, alarm, errorValid};
}

void AzimuthDisplay::paintEvent(QPaintEvent *event)
{
    // Only a paint of all that can be seen of the display shows one look
    // everywhere (its parent box cuts off its lowest rows).
    if (visibleRegion().subtracted(event->region()).isEmpty()) {
        painted = look();
        paintedValid = true;
    } else if (paintedValid && !(look() == painted)) {
        paintedValid = false;
    }
    QPainter p(this);
    const QRect view = p.viewport();
    const int cx = view.width() / 2;
    const int cy = view.height() / 2;
    const int d = std::min(view.width(), view.height()) - kDiscMargin;
    const int r = d / 2;

    // Disc, outlined with the painter's own pen. The disc and the grid are
    // the same at every paint but for the alarm colour: kept as pictures.
    p.setBrush(QBrush(alarm ? kAlarmDiscColour : kDiscColour, Qt::SolidPattern));
    discLayer.paint(p, view, QString(), [&](QPainter &q) { q.drawEllipse(cx - r, cy - r, d, d); });

    // Needle.
    p.setPen(dialPen(kNeedleColour, 3));
    p.drawLine(QPoint(cx, cy), dialPoint(cx, cy, r, shownAzimuth));

    // Grid: rim, two range rings, the cross and the 22.5-degree rays.
    p.setBrush(Qt::NoBrush);
    gridLayer.paint(p, view, QString(), [&](QPainter &q) {
        q.setPen(dialPen(kGridColour, 1));
        drawCentredCircle(q, cx, cy, d);
        drawCentredCircle(q, cx, cy, d - d / 3);
        drawCentredCircle(q, cx, cy, d - 2 * (d / 3));
        q.setPen(dialPen(kAxisColour, 1));
        q.drawLine(cx - (r + kAxisOverhang), cy, cx + r + kAxisOverhang, cy);
        q.drawLine(cx, cy - (r + kAxisOverhang), cx, cy + r + kAxisOverhang);
        q.setPen(dialPen(kGridColour, 1));
        for (int j = 1; j <= 15; ++j) {
            if (j % 4 == 0)
                continue; // the cross already marks 90, 180 and 270
            q.drawLine(QPoint(cx, cy), dialPoint(cx, cy, r, j * kRayStep));
        }
    });

    // Compass letters; the given point is the baseline start.
    p.setPen(dialPen(Qt::black, 1));
    const QFontMetrics fm = p.fontMetrics();
    const QString north = tr("C");
    const QString south = tr("Ю");
    const QString west = tr("З");
    const QString east = tr("В");
    {
        const QRect b = fm.boundingRect(north);
        p.drawText(QPoint(cx - b.width() / 2, cy - r - kLetterGap), north);
    }
    {
        const QRect b = fm.boundingRect(south);
        // Below the disc by the letter's line height. With a font whose line
        // is taller than the room the display has there, or in a box that
        // shows fewer rows of it than it has (the window's box around it,
        // Fusion's group box frame taking its room), that baseline would
        // fall under the last row in view and cut the letter; the letter has
        // no descender (its ink ends above the baseline), so a baseline on
        // that row shows it whole.
        paintedRows = rowsInView();
        const int baseline = std::min({cy + r + b.height() + 4, view.height(), paintedRows});
        p.drawText(QPoint(cx - b.width() / 2, baseline), south);
    }
    {
        const QRect b = fm.boundingRect(west);
        p.drawText(QPoint(cx - r - b.width() - kLetterGap, cy + b.height() / 2), west);
    }
    {
        const QRect b = fm.boundingRect(east);
        p.drawText(QPoint(cx + r + kLetterGap, cy + b.height() / 2), east);
    }

    // Launch-site mark on the rim (brush still empty).
    const QPoint site = dialPoint(cx, cy, r, siteMarkAzimuth(siteAzimuth));
    p.setPen(dialPen(kSiteColour, 5));
    p.drawEllipse(site.x() - 4, site.y() - 4, kMarkSize, kMarkSize);

    if (!azimuthSet) {
        // No angle report yet.
        p.setPen(dialPen(kNoTrackColour, 3));
        p.drawLine(QPoint(cx, cy), dialPoint(cx, cy, kNoTrackLength, kNoTrackAngle));
        if (!errorValid)
            drawErrorPoint(p, cx, cy, errorAzimuth, errorElevation, kNoTrackColour);
    } else if (errorValid) {
        drawErrorPoint(p, cx, cy, errorAzimuth, errorElevation, kErrorColour);
    }
}
