// The antenna indicators of the right pane: value rules, the mouse elevation
// request and a few rendered pixels where the geometry and colours matter.

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include <climits>
#include <memory>
#include <cmath>

#include "test_station.h"
#include "ui/azimuth_display.h"
#include "ui/beam_display.h"
#include "ui/paint_layer.h"
#include "ui/speedometer_dial.h"
#include "ui/speedometer_progress_bar.h"

namespace {

const QRgb kYellow = qRgb(255, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kSiteGreen = qRgb(0, 255, 0);
const QRgb kAxisGreen = qRgb(0, 192, 0);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kAlarmRed = qRgb(160, 0, 0);

// The beam pivot of a 140 x 180 BeamDisplay.
const QPoint kPivot(126, 90);
// The centre of a 180 x 180 AzimuthDisplay.
const QPoint kDialCentre(90, 90);

QImage render(QWidget &w, const char *name)
{
    const QImage image = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Set this to look at the drawings.
    const QString dir = qEnvironmentVariable("WEXA_INDICATOR_IMAGE_DIR");
    if (!dir.isEmpty())
        image.save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    return image;
}

QRgb pixel(const QImage &image, int x, int y)
{
    return image.pixel(x, y) | 0xff000000u;
}

// Bounding box of every pixel of exactly this colour inside `area`.
QRect colourBox(const QImage &image, QRgb colour, QRect area = QRect())
{
    if (area.isNull())
        area = image.rect();
    area &= image.rect();
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (pixel(image, x, y) == colour)
                box |= QRect(x, y, 1, 1);
    return box;
}

// Geometric centre of a box of pixels: a ring drawn around a pixel corner
// covers as many pixels on each side of it.
QPoint centreOf(const QRect &box)
{
    return QPoint((box.left() + box.right() + 1) / 2, (box.top() + box.bottom() + 1) / 2);
}

QString colourName(QRgb c)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

void sendMouse(QWidget &w, QEvent::Type type, QPoint at, Qt::MouseButtons held)
{
    QMouseEvent event(type, at, w.mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

// Paints a widget receives while shown.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// Delivers every paint asked for so far: the update requests posted to the
// window are sent at once, and each paints what was marked for it. After it
// a paint that was asked for has been counted, and one that was not cannot
// come later.
void deliverAskedPaints(QWidget &w)
{
    QCoreApplication::sendPostedEvents(w.window(), QEvent::UpdateRequest);
}

// Shows `w` in `box`, which cuts off its lowest rows as the window's group
// boxes do, and lets the first paints pass.
bool showPainted(QWidget &w, QWidget &box)
{
    w.setParent(&box);
    w.move(0, 0);
    box.resize(w.width(), w.height() - 8);
    PaintCounter first(&w);
    box.show();
    if (!QTest::qWaitForWindowExposed(&box))
        return false;
    if (!waitUntil([&] { return first.paints > 0; }, 5000))
        return false;
    deliverAskedPaints(box);
    return true;
}

} // namespace

class TestUiIndicators : public QObject
{
    Q_OBJECT

private slots:
    void azimuthIsFoldedIntoOneTurn_data();
    void azimuthIsFoldedIntoOneTurn();
    void needlePointsAlongAzimuth_data();
    void needlePointsAlongAzimuth();
    void errorPointIsNinePixelsPerUnit_data();
    void errorPointIsNinePixelsPerUnit();
    void markingsBeforeAndAfterFirstReport_data();
    void markingsBeforeAndAfterFirstReport();
    void launchSiteMarkSitsOnRim_data();
    void launchSiteMarkSitsOnRim();
    void alarmTurnsOnlyTheDiscRed_data();
    void alarmTurnsOnlyTheDiscRed();
    void southLetterIsDrawnWhole_data();
    void southLetterIsDrawnWhole();
    void southLetterWholeInABoxThatCutsTheDisplay_data();
    void southLetterWholeInABoxThatCutsTheDisplay();
    void azimuthRepaintsOnlyWhatMoves_data();
    void azimuthRepaintsOnlyWhatMoves();

    void elevationIsLimitedToSector_data();
    void elevationIsLimitedToSector();
    void beamPointsAlongElevation_data();
    void beamPointsAlongElevation();
    void mousePointingRequestsElevation_data();
    void mousePointingRequestsElevation();
    void lockedDisplayRequestsNothing();
    void newerPointingReplacesUntakenOne();
    void beamRepaintsOnlyWhenItMoves_data();
    void beamRepaintsOnlyWhenItMoves();

    void keptLayersLookAsDrawn_data();
    void keptLayersLookAsDrawn();

    void levelIndicatorsStartAsDesigned();
    void levelDialIsReadOnlyHalfDial_data();
    void levelDialIsReadOnlyHalfDial();
};

// ---------------------------------------------------------------- azimuth

void TestUiIndicators::azimuthIsFoldedIntoOneTurn_data()
{
    QTest::addColumn<int>("degrees");
    QTest::addColumn<int>("shown");
    QTest::newRow("minus 90 is 270") << -90 << 270;
    QTest::newRow("minus 1") << -1 << 359;
    QTest::newRow("minus one turn is 0") << -360 << 0;
    QTest::newRow("minus 450") << -450 << 270;
    QTest::newRow("0 stays 0") << 0 << 0;
    QTest::newRow("359") << 359 << 359;
    QTest::newRow("360 stays 360") << 360 << 360;
    QTest::newRow("361 is 1") << 361 << 1;
    QTest::newRow("720 is 360") << 720 << 360;
    QTest::newRow("721 is 1") << 721 << 1;
    QTest::newRow("most negative int") << INT_MIN << 232;
    QTest::newRow("largest int") << INT_MAX << 127;
}

void TestUiIndicators::azimuthIsFoldedIntoOneTurn()
{
    QFETCH(int, degrees);
    QFETCH(int, shown);
    AzimuthDisplay display;
    QSignalSpy changed(&display, &AzimuthDisplay::azimuthChanged);
    QVERIFY(!display.azimuthSet);

    display.setAzimuth(degrees);

    QCOMPARE(display.shownAzimuth, shown);
    QVERIFY(display.azimuthSet);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), shown);
}

void TestUiIndicators::needlePointsAlongAzimuth_data()
{
    // One pixel on the needle (3 px wide) and one on the opposite side;
    // the cross lines and the rays cover the needle's middle on their angles.
    QTest::addColumn<int>("degrees");
    QTest::addColumn<QPoint>("onNeedle");
    QTest::addColumn<QPoint>("offNeedle");
    QTest::newRow("0 points up") << 0 << QPoint(89, 50) << QPoint(89, 130);
    QTest::newRow("30 is clockwise of north") << 30 << QPoint(110, 56) << QPoint(70, 56);
    QTest::newRow("100 is just below east") << 100 << QPoint(129, 97) << QPoint(51, 97);
    QTest::newRow("minus 90 points west") << -90 << QPoint(60, 89) << QPoint(120, 89);
    QTest::newRow("720 is drawn like 0") << 720 << QPoint(89, 50) << QPoint(89, 130);
}

void TestUiIndicators::needlePointsAlongAzimuth()
{
    QFETCH(int, degrees);
    QFETCH(QPoint, onNeedle);
    QFETCH(QPoint, offNeedle);
    AzimuthDisplay display;
    display.setAzimuth(degrees);
    const QImage image = render(display, QTest::currentDataTag());

    QCOMPARE(colourName(pixel(image, onNeedle.x(), onNeedle.y())), colourName(kYellow));
    QVERIFY(pixel(image, offNeedle.x(), offNeedle.y()) != kYellow);
}

void TestUiIndicators::errorPointIsNinePixelsPerUnit_data()
{
    // Centre of the ring: one pixel up and left of the dial centre for no
    // error, 9 px per unit, truncated toward zero (not rounded, not floored).
    QTest::addColumn<double>("errorAzimuth");
    QTest::addColumn<double>("errorElevation");
    QTest::addColumn<QPoint>("ringCentre");
    QTest::newRow("no error") << 0.0 << 0.0 << QPoint(89, 89);
    QTest::newRow("azimuth error moves right") << 1.0 << 0.0 << QPoint(98, 89);
    QTest::newRow("elevation error moves down") << 0.0 << 1.0 << QPoint(89, 98);
    QTest::newRow("negative errors move up and left") << -2.0 << -3.0 << QPoint(71, 62);
    QTest::newRow("fractions truncate toward zero") << 0.11 << -0.1 << QPoint(89, 89);
    QTest::newRow("negative fraction truncates up") << -1.5 << 2.2 << QPoint(76, 108);
}

void TestUiIndicators::errorPointIsNinePixelsPerUnit()
{
    QFETCH(double, errorAzimuth);
    QFETCH(double, errorElevation);
    QFETCH(QPoint, ringCentre);
    AzimuthDisplay display;
    display.setAzimuth(200);
    display.errorAzimuth = errorAzimuth;
    display.errorElevation = errorElevation;
    display.errorValid = true;
    const QImage image = render(display, QTest::currentDataTag());

    const QRect ring = colourBox(image, kBlue);
    QVERIFY(!ring.isNull());
    QCOMPARE(centreOf(ring), ringCentre);
}

void TestUiIndicators::markingsBeforeAndAfterFirstReport_data()
{
    QTest::addColumn<bool>("azimuthSet");
    QTest::addColumn<bool>("errorValid");
    QTest::addColumn<bool>("redLine");
    QTest::addColumn<bool>("redPoint");
    QTest::addColumn<bool>("bluePoint");
    QTest::newRow("fresh display") << false << false << true << true << false;
    QTest::newRow("error stored before any azimuth") << false << true << true << false << false;
    QTest::newRow("azimuth without error") << true << false << false << false << false;
    QTest::newRow("azimuth and error") << true << true << false << false << true;
}

void TestUiIndicators::markingsBeforeAndAfterFirstReport()
{
    QFETCH(bool, azimuthSet);
    QFETCH(bool, errorValid);
    QFETCH(bool, redLine);
    QFETCH(bool, redPoint);
    QFETCH(bool, bluePoint);
    AzimuthDisplay display;
    if (azimuthSet)
        display.setAzimuth(200);
    display.errorValid = errorValid;
    const QImage image = render(display, QTest::currentDataTag());

    // The short red line runs from the centre to (cx + 14, cy - 25), at 30 degrees.
    const QRect lineArea(97, 65, 8, 10);
    const QRect ringArea(81, 81, 17, 17);
    QCOMPARE(!colourBox(image, kRed, lineArea).isNull(), redLine);
    if (redLine)
        QCOMPARE(colourBox(image, kRed, lineArea).topRight(), QPoint(104, 65));
    // Left of the centre only the ring can be red.
    QCOMPARE(!colourBox(image, kRed, QRect(81, 81, 6, 17)).isNull(), redPoint);
    QCOMPARE(!colourBox(image, kBlue, ringArea).isNull(), bluePoint);
}

void TestUiIndicators::launchSiteMarkSitsOnRim_data()
{
    QTest::addColumn<int>("siteAzimuth");
    QTest::addColumn<QPoint>("rimPoint");
    // Rim offsets are truncated toward zero: 70 * cos(~0) lands on 69.
    QTest::newRow("0 is north") << 0 << QPoint(90, 21);
    QTest::newRow("90 is east") << 90 << QPoint(159, 90);
    QTest::newRow("minus 90 is west") << -90 << QPoint(21, 90);
    QTest::newRow("450 is east") << 450 << QPoint(159, 90);
    QTest::newRow("180 is south") << 180 << QPoint(90, 159);
    QTest::newRow("45 is north-east") << 45 << QPoint(139, 41);
}

void TestUiIndicators::launchSiteMarkSitsOnRim()
{
    QFETCH(int, siteAzimuth);
    QFETCH(QPoint, rimPoint);
    AzimuthDisplay display;
    display.siteAzimuth = siteAzimuth;
    display.setAzimuth(200);
    const QImage image = render(display, QTest::currentDataTag());

    const QRect mark = colourBox(image, kSiteGreen);
    QVERIFY(!mark.isNull());
    // 8 x 8 ring with top-left at the rim point minus 4: centred on it.
    QCOMPARE(centreOf(mark), rimPoint);
}

void TestUiIndicators::alarmTurnsOnlyTheDiscRed_data()
{
    QTest::addColumn<bool>("alarm");
    QTest::addColumn<QRgb>("disc");
    QTest::newRow("quiet") << false << kBlack;
    QTest::newRow("alarm") << true << kAlarmRed;
}

void TestUiIndicators::alarmTurnsOnlyTheDiscRed()
{
    QFETCH(bool, alarm);
    QFETCH(QRgb, disc);
    AzimuthDisplay display;
    display.setAzimuth(200);
    display.alarm = alarm;
    const QImage image = render(display, QTest::currentDataTag());

    // Between rings and rays, near the rim and near the centre.
    QCOMPARE(colourName(pixel(image, 97, 56)), colourName(disc));
    QCOMPARE(colourName(pixel(image, 84, 110)), colourName(disc));
    // Outside the disc the widget's own background stays.
    QVERIFY(pixel(image, 25, 25) != disc);
    // The cross and the needle are drawn over it unchanged.
    QCOMPARE(colourName(pixel(image, 150, 90)), colourName(kAxisGreen));
    QCOMPARE(colourName(pixel(image, 90, 30)), colourName(kAxisGreen));
}

void TestUiIndicators::southLetterIsDrawnWhole_data()
{
    // Letters from below the designed font's height to lines taller than
    // the room under the disc (the tallest whose capital still fits in the
    // 15 rows under the end of the disc's axis).
    QTest::addColumn<int>("pixelSize");
    for (const int size : {9, 11, 13, 14, 15, 16, 17})
        QTest::newRow(qPrintable(QStringLiteral("%1 px").arg(size))) << size;
}

void TestUiIndicators::southLetterIsDrawnWhole()
{
    QFETCH(int, pixelSize);
    AzimuthDisplay display;
    QFont font = display.font();
    font.setPixelSize(pixelSize);
    display.setFont(font);
    const QImage image = render(display, "south_letter");
    const QString south = QStringLiteral("Ю");
    const QFontMetrics fm(font);
    const QRect b = fm.boundingRect(south);
    const QRgb background = image.pixel(0, image.height() - 1);
    // Pixels other than the background in rows [top, bottom), and the lowest
    // row holding one.
    const auto ink = [background](const QImage &im, int top, int bottom, int *lowest) {
        int n = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < im.width(); ++x) {
                if (im.pixel(x, y) != background) {
                    ++n;
                    *lowest = y;
                }
            }
        }
        return n;
    };
    // The letter alone, with room under it.
    QImage alone(image.width(), 400, QImage::Format_RGB32);
    alone.fill(background);
    {
        QPainter p(&alone);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QPoint(kDialCentre.x() - b.width() / 2, 200), south);
    }
    int lowestAlone = 0;
    const int whole = ink(alone, 0, alone.height(), &lowestAlone);
    // Under the disc (radius 70) and the end of its vertical axis (4 more).
    int lowestShown = 0;
    const int shown = ink(image, kDialCentre.y() + 70 + 5, image.height(), &lowestShown);
    QVERIFY(whole > 0);
    QCOMPARE(shown, whole);
    // Where the letter fits, it sits where it always did: its line height
    // plus 4 below the disc.
    const int designed = kDialCentre.y() + 70 + b.height() + 4;
    if (designed <= image.height())
        QCOMPARE(lowestShown, lowestAlone - 200 + designed);
}

void TestUiIndicators::southLetterWholeInABoxThatCutsTheDisplay_data()
{
    // The window's box around the display shows 172 of its 180 rows at the
    // start size (Fusion's frame of the box above takes the rest); a box
    // growing or shrinking moves the letter with it.
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("rowsLater");
    QTest::newRow("172 rows in view") << 172 << 172;
    QTest::newRow("176 rows in view") << 176 << 176;
    QTest::newRow("the box grows to the whole display") << 172 << 180;
    QTest::newRow("the box shrinks") << 180 << 172;
}

void TestUiIndicators::southLetterWholeInABoxThatCutsTheDisplay()
{
    QFETCH(int, rows);
    QFETCH(int, rowsLater);
    QWidget box;
    box.resize(kDialCentre.x() * 2, rows);
    auto *display = new AzimuthDisplay(&box);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(display->rowsInView(), rows);
    if (rowsLater != rows) {
        box.resize(kDialCentre.x() * 2, rowsLater);
        QCOMPARE(display->rowsInView(), rowsLater);
        rows = rowsLater;
    }
    // What the screen shows: the box's picture (the display draws no
    // background of its own).
    QCoreApplication::processEvents();
    const QImage image = render(box, "south_letter_cut");
    const QString south = QStringLiteral("Ю");
    const QFontMetrics fm(display->font());
    const QRgb background = image.pixel(0, image.height() - 1);
    QImage alone(image.width(), 400, QImage::Format_RGB32);
    alone.fill(background);
    {
        QPainter p(&alone);
        p.setFont(display->font());
        p.setPen(Qt::black);
        p.drawText(QPoint(kDialCentre.x() - fm.boundingRect(south).width() / 2, 200), south);
    }
    // The letter's ink: its top row, above its baseline at 200.
    int top = 400;
    for (int y = 0; y < alone.height(); ++y)
        for (int x = 0; x < alone.width(); ++x)
            if (alone.pixel(x, y) != background)
                top = std::min(top, y);
    QVERIFY(top < 200);
    // Its baseline on the last row in view (or above): every row of it is
    // shown under the end of the disc's axis, as the letter alone shows it
    // (the same pixels inked; their shades may differ with the device).
    const int designed = kDialCentre.y() + 70 + fm.boundingRect(south).height() + 4;
    const int baseline = std::min(designed, rows);
    const int letterTop = baseline - (200 - top);
    QVERIFY2(letterTop > kDialCentre.y() + 70, qPrintable(QString::number(letterTop)));
    // The rows that hold ink are those of the letter alone, the lowest
    // the last in view.
    const auto inkedRow = [](const QImage &im, int y, QRgb bg) {
        for (int x = 0; x < im.width(); ++x)
            if (pixel(im, x, y) != (bg | 0xff000000u))
                return true;
        return false;
    };
    for (int y = std::max(letterTop, kDialCentre.y() + 70 + 5); y < rows; ++y)
        QVERIFY2(inkedRow(image, y, background) == inkedRow(alone, y - baseline + 200, background),
                 qPrintable(QStringLiteral("row %1 (letter from row %2, baseline %3)").arg(y).arg(letterTop).arg(baseline)));
}

// ---------------------------------------------------------------- elevation

void TestUiIndicators::azimuthRepaintsOnlyWhatMoves_data()
{
    // From azimuth 200 with the error point at (0.05, -0.05) shown: a report
    // that leaves the needle and the point on the same pixels asks for no
    // paint; one that moves either repaints, and the display then shows what
    // a fresh one with the same values shows.
    QTest::addColumn<int>("azimuth");
    QTest::addColumn<double>("errorAzimuth");
    QTest::addColumn<double>("errorElevation");
    QTest::addColumn<bool>("repaints");
    QTest::newRow("same report") << 200 << 0.05 << -0.05 << false;
    QTest::newRow("error moves within its pixel") << 200 << 0.11 << -0.1 << false;
    QTest::newRow("error a pixel to the right") << 200 << 0.112 << -0.05 << true;
    QTest::newRow("error a pixel up") << 200 << 0.05 << -0.2 << true;
    QTest::newRow("needle a degree on") << 201 << 0.05 << -0.05 << true;
    QTest::newRow("a turn further is 200 again") << 560 << 0.05 << -0.05 << false;
}

void TestUiIndicators::azimuthRepaintsOnlyWhatMoves()
{
    QFETCH(int, azimuth);
    QFETCH(double, errorAzimuth);
    QFETCH(double, errorElevation);
    QFETCH(bool, repaints);
    QWidget box;
    AzimuthDisplay display;
    display.errorAzimuth = 0.05;
    display.errorElevation = -0.05;
    display.errorValid = true;
    display.setAzimuth(200);
    QVERIFY(showPainted(display, box));
    PaintCounter counter(&display);

    // As the main window does: the error point, then the azimuth.
    display.errorAzimuth = errorAzimuth;
    display.errorElevation = errorElevation;
    QSignalSpy changed(&display, &AzimuthDisplay::azimuthChanged);
    display.setAzimuth(azimuth);
    deliverAskedPaints(display);

    QCOMPARE(changed.count(), 1);
    QCOMPARE(counter.paints > 0, repaints);
    // The alarm still repaints through update(), whatever the report did.
    display.alarm = true;
    display.update();
    QTRY_VERIFY_WITH_TIMEOUT(counter.paints > int(repaints), 5000);
    display.alarm = false;
    display.update();
    const int alarmPaints = counter.paints;
    QTRY_VERIFY_WITH_TIMEOUT(counter.paints > alarmPaints, 5000);
    deliverAskedPaints(display);
    const int before = counter.paints;
    display.setAzimuth(azimuth);
    deliverAskedPaints(display);
    QCOMPARE(counter.paints, before);

    // In a box of the same size: the letter under the disc sits in the
    // rows the box leaves in view.
    QWidget freshBox;
    freshBox.resize(box.size());
    AzimuthDisplay fresh(&freshBox);
    fresh.errorAzimuth = errorAzimuth;
    fresh.errorElevation = errorElevation;
    fresh.errorValid = true;
    fresh.setAzimuth(azimuth);
    QCOMPARE(render(display, "shown"), render(fresh, "fresh"));
}

void TestUiIndicators::elevationIsLimitedToSector_data()
{
    QTest::addColumn<int>("degrees");
    QTest::addColumn<int>("shown");
    QTest::newRow("120 is drawn at 100") << 120 << 100;
    QTest::newRow("101") << 101 << 100;
    QTest::newRow("100 stays") << 100 << 100;
    QTest::newRow("99 stays") << 99 << 99;
    QTest::newRow("45 stays") << 45 << 45;
    QTest::newRow("minus 29 stays") << -29 << -29;
    QTest::newRow("minus 30 stays") << -30 << -30;
    QTest::newRow("minus 45 is drawn at minus 30") << -45 << -30;
    QTest::newRow("most negative int") << INT_MIN << -30;
}

void TestUiIndicators::elevationIsLimitedToSector()
{
    QFETCH(int, degrees);
    QFETCH(int, shown);
    BeamDisplay display;
    QCOMPARE(display.shownElevation, 95);
    QSignalSpy changed(&display, &BeamDisplay::elevationChanged);

    display.setElevation(degrees);
    render(display, QTest::currentDataTag());

    QCOMPARE(display.shownElevation, shown);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), shown);
}

void TestUiIndicators::beamRepaintsOnlyWhenItMoves_data()
{
    // From elevation 45 shown (or 100, the sector's top).
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("repaints");
    QTest::newRow("same elevation") << 45 << 45 << false;
    QTest::newRow("a degree up") << 45 << 46 << true;
    QTest::newRow("a degree down") << 45 << 44 << true;
    QTest::newRow("above the sector stays at its top") << 100 << 130 << false;
    QTest::newRow("back into the sector") << 100 << 99 << true;
}

void TestUiIndicators::beamRepaintsOnlyWhenItMoves()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, repaints);
    QWidget box;
    BeamDisplay display;
    display.setElevation(from);
    QVERIFY(showPainted(display, box));
    PaintCounter counter(&display);

    QSignalSpy changed(&display, &BeamDisplay::elevationChanged);
    display.setElevation(to);
    deliverAskedPaints(display);

    QCOMPARE(changed.count(), 1);
    QCOMPARE(counter.paints > 0, repaints);
    BeamDisplay fresh;
    fresh.setElevation(to);
    QCOMPARE(render(display, "shown"), render(fresh, "fresh"));
}

void TestUiIndicators::beamPointsAlongElevation_data()
{
    // Pixels at 35 px from the pivot, clear of the inner arcs (radii 47, 24).
    QTest::addColumn<bool>("setFirst");
    QTest::addColumn<int>("degrees");
    QTest::addColumn<QPoint>("onBeam");
    QTest::addColumn<QPoint>("offBeam");
    QTest::newRow("95 before the first report") << false << 0 << QPoint(129, 55) << QPoint(123, 55);
    QTest::newRow("45 is up and left") << true << 45 << QPoint(101, 65) << QPoint(101, 115);
    QTest::newRow("0 points left") << true << 0 << QPoint(100, 89) << QPoint(126, 60);
    QTest::newRow("minus 20 is below the horizon") << true << -20 << QPoint(93, 102) << QPoint(93, 78);
    QTest::newRow("80 leans left of vertical") << true << 80 << QPoint(120, 56) << QPoint(132, 56);
}

void TestUiIndicators::beamPointsAlongElevation()
{
    QFETCH(bool, setFirst);
    QFETCH(int, degrees);
    QFETCH(QPoint, onBeam);
    QFETCH(QPoint, offBeam);
    BeamDisplay display;
    if (setFirst)
        display.setElevation(degrees);
    const QImage image = render(display, QTest::currentDataTag());

    QCOMPARE(colourName(pixel(image, onBeam.x(), onBeam.y())), colourName(kYellow));
    QVERIFY(pixel(image, offBeam.x(), offBeam.y()) != kYellow);
    // The sector is black inside, the widget background outside it.
    QCOMPARE(colourName(pixel(image, 75, 80)), colourName(kBlack));
    QVERIFY(pixel(image, 126, 140) != kBlack); // below the -30 limit
}

void TestUiIndicators::mousePointingRequestsElevation_data()
{
    // Pivot at (126, 90) of the 140 x 180 widget.
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("requested");
    QTest::newRow("level on the left") << QPoint(60, 90) << 0;
    QTest::newRow("45 up left") << QPoint(76, 40) << 45;
    QTest::newRow("straight up") << QPoint(126, 30) << 90;
    QTest::newRow("up and right of pivot, past 90") << QPoint(130, 20) << 93;
    QTest::newRow("right and above the pivot, limited") << QPoint(138, 80) << 100;
    QTest::newRow("just below level, truncated toward zero") << QPoint(66, 110) << -18;
    QTest::newRow("below on the left, limited") << QPoint(110, 170) << -30;
    QTest::newRow("right and below the pivot") << QPoint(136, 100) << -30;
}

void TestUiIndicators::mousePointingRequestsElevation()
{
    QFETCH(QPoint, at);
    QFETCH(int, requested);
    BeamDisplay display;
    display.show();
    QVERIFY(QTest::qWaitForWindowExposed(&display));
    QVERIFY(!display.hasElevationRequest());

    QTest::mouseClick(&display, Qt::LeftButton, Qt::NoModifier, at);

    QVERIFY(display.hasElevationRequest());
    QVERIFY(display.requestedElevation >= -30.0 && display.requestedElevation <= 100.0);
    QCOMPARE(display.takeElevationRequest(), requested);
    QVERIFY(!display.hasElevationRequest());
    // The beam waits for the angle service to report the new elevation.
    QCOMPARE(display.shownElevation, 95);
}

void TestUiIndicators::lockedDisplayRequestsNothing()
{
    BeamDisplay display;
    display.show();
    QVERIFY(QTest::qWaitForWindowExposed(&display));
    display.setLocked(true);

    QTest::mouseClick(&display, Qt::LeftButton, Qt::NoModifier, QPoint(76, 40));
    sendMouse(display, QEvent::MouseButtonPress, QPoint(60, 90), Qt::LeftButton);
    sendMouse(display, QEvent::MouseMove, QPoint(70, 80), Qt::LeftButton);
    sendMouse(display, QEvent::MouseButtonRelease, QPoint(80, 70), Qt::NoButton);
    QVERIFY(!display.hasElevationRequest());

    // Unlocking (end of flight, lock button off) lets pointing through again.
    display.setLocked(false);
    QTest::mouseClick(&display, Qt::LeftButton, Qt::NoModifier, QPoint(76, 40));
    QVERIFY(display.hasElevationRequest());
    QCOMPARE(display.takeElevationRequest(), 45);
}

void TestUiIndicators::newerPointingReplacesUntakenOne()
{
    BeamDisplay display;
    display.show();
    QVERIFY(QTest::qWaitForWindowExposed(&display));

    // Dragging: the press, each move and the release all point.
    sendMouse(display, QEvent::MouseButtonPress, QPoint(60, 90), Qt::LeftButton);
    QCOMPARE(display.takeElevationRequest(), 0);
    sendMouse(display, QEvent::MouseMove, QPoint(126, 30), Qt::LeftButton);
    QVERIFY(display.hasElevationRequest());
    QCOMPARE(display.takeElevationRequest(), 90);
    sendMouse(display, QEvent::MouseMove, QPoint(60, 90), Qt::LeftButton);
    sendMouse(display, QEvent::MouseButtonRelease, QPoint(76, 40), Qt::NoButton);
    QVERIFY(display.hasElevationRequest());
    QCOMPARE(display.takeElevationRequest(), 45);
    QVERIFY(!display.hasElevationRequest());
}

// ---------------------------------------------------------------- level

void TestUiIndicators::keptLayersLookAsDrawn_data()
{
    // Each display in a few states, painted with the kept disc, sector and
    // scale pictures and drawn in full at every paint: the same pixels, at
    // the first paint (drawn into the pictures) and the later ones (copied),
    // also where a paint covers only a part of the display.
    QTest::addColumn<bool>("azimuthDisplay");
    QTest::addColumn<int>("angle");
    QTest::addColumn<bool>("alarm");
    QTest::addColumn<int>("site");
    QTest::addColumn<QSize>("size");
    QTest::newRow("azimuth, fresh") << true << -1 << false << 0 << QSize(180, 180);
    QTest::newRow("azimuth 200, error point") << true << 200 << false << 135 << QSize(180, 180);
    QTest::newRow("azimuth 0, alarm") << true << 0 << true << 360 << QSize(180, 180);
    QTest::newRow("azimuth 47, other size") << true << 47 << false << 90 << QSize(230, 150);
    QTest::newRow("beam, fresh") << false << -1 << false << 0 << QSize(140, 180);
    QTest::newRow("beam 45") << false << 45 << false << 10 << QSize(140, 180);
    QTest::newRow("beam below the horizon") << false << -25 << false << -30 << QSize(140, 180);
    QTest::newRow("beam 80, other size") << false << 80 << false << 100 << QSize(200, 120);
}

void TestUiIndicators::keptLayersLookAsDrawn()
{
    QFETCH(bool, azimuthDisplay);
    QFETCH(int, angle);
    QFETCH(bool, alarm);
    QFETCH(int, site);
    QFETCH(QSize, size);
    const auto make = [&]() -> QWidget * {
        if (azimuthDisplay) {
            auto *d = new AzimuthDisplay;
            d->siteAzimuth = site;
            d->alarm = alarm;
            d->errorAzimuth = 1.3;
            d->errorElevation = -0.7;
            d->errorValid = angle >= 0;
            if (angle >= 0)
                d->setAzimuth(angle);
            d->setFixedSize(size);
            return d;
        }
        auto *d = new BeamDisplay;
        d->siteElevation = site;
        if (angle >= 0)
            d->setElevation(angle);
        d->setFixedSize(size);
        return d;
    };
    const auto paintBoth = [](QWidget *w, const QRegion &part) {
        QImage image(w->size(), QImage::Format_RGB32);
        image.fill(Qt::lightGray);
        w->render(&image, QPoint(), part);
        return image;
    };
    std::unique_ptr<QWidget> kept(make()), drawn(make());
    const QRegion part = QRegion(10, 10, 40, 90) + QRegion(size.width() - 30, size.height() / 2, 30, 30);
    PaintLayer::setEnabled(false);
    const QImage expected = paintBoth(drawn.get(), QRegion());
    const QImage expectedPart = paintBoth(drawn.get(), part);
    PaintLayer::setEnabled(true);
    const QImage first = paintBoth(kept.get(), QRegion());
    const QImage second = paintBoth(kept.get(), QRegion());
    const QImage partial = paintBoth(kept.get(), part);
    QCOMPARE(first, expected);
    QCOMPARE(second, expected);
    QCOMPARE(partial, expectedPart);
    // Two pictures, each drawn once: the later paints copied them.
    const auto layerDrawings = [&](QWidget *w) {
        if (auto *d = qobject_cast<AzimuthDisplay *>(w))
            return d->layerDrawings();
        return static_cast<BeamDisplay *>(w)->layerDrawings();
    };
    QCOMPARE(layerDrawings(kept.get()), 2LL);
    // Into a device at an odd offset, as a paint into the window is.
    QImage window(size + QSize(17, 9), QImage::Format_RGB32), windowDrawn = window;
    window.fill(Qt::darkCyan);
    windowDrawn.fill(Qt::darkCyan);
    kept->render(&window, QPoint(13, 5));
    PaintLayer::setEnabled(false);
    drawn->render(&windowDrawn, QPoint(13, 5));
    PaintLayer::setEnabled(true);
    QCOMPARE(window, windowDrawn);
}

void TestUiIndicators::levelIndicatorsStartAsDesigned()
{
    SpeedoMeterProgressBar bar;
    QCOMPARE(bar.orientation(), Qt::Vertical);
    QCOMPARE(bar.levelText, QStringLiteral("0.00"));

    SpeedoMeterDial dial;
    QCOMPARE(dial.levelText, QStringLiteral("0.00"));
    QVERIFY(!dial.wrapping());
    QVERIFY(dial.isReadOnly());
    QCOMPARE(dial.origin(), 180.0);
    QCOMPARE(dial.minScaleArc(), 0.0);
    QCOMPARE(dial.maxScaleArc(), 180.0);
    QVERIFY(dial.needle() != nullptr);

    // The main window keeps the shared part and reaches the widget from it.
    SpeedoMeter *level = &dial;
    static_cast<SpeedoMeterDial *>(level)->setLabel(QStringLiteral("3.14"));
    QCOMPARE(dial.levelText, QStringLiteral("3.14"));
}

void TestUiIndicators::levelDialIsReadOnlyHalfDial_data()
{
    // Scale 0..5 as the main window sets it; the needle sweeps from the left
    // over the top to the right.
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("side");
    QTest::newRow("empty points left") << 0.0 << "left";
    QTest::newRow("middle points up") << 2.5 << "up";
    QTest::newRow("full points right") << 5.0 << "right";
}

void TestUiIndicators::levelDialIsReadOnlyHalfDial()
{
    QFETCH(double, value);
    QFETCH(QString, side);
    SpeedoMeterDial dial;
    dial.setScale(0.0, 5.0);
    dial.setScaleStepSize(1.0);
    dial.resize(80, 80);
    dial.setValue(value);
    dial.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dial));

    // The operator cannot turn it.
    QTest::mouseClick(&dial, Qt::LeftButton, Qt::NoModifier, QPoint(value > 2.5 ? 10 : 70, 40));
    QCOMPARE(dial.value(), value);

    const QImage image = render(dial, QTest::currentDataTag());
    // The needle's tip: the red pixel farthest from the centre.
    const QPoint c = dial.rect().center();
    QPoint n = c;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (pixel(image, x, y) == kRed
                && (QPoint(x, y) - c).manhattanLength() > (n - c).manhattanLength())
                n = QPoint(x, y);
    QVERIFY(n != c);
    if (side == QLatin1String("left"))
        QVERIFY(n.x() < c.x() - 5 && std::abs(n.y() - c.y()) <= 5);
    else if (side == QLatin1String("right"))
        QVERIFY(n.x() > c.x() + 5 && std::abs(n.y() - c.y()) <= 5);
    else
        QVERIFY(n.y() < c.y() - 5 && std::abs(n.x() - c.x()) <= 5);
}

WEXA_TEST_MAIN(TestUiIndicators)
#include "tst_ui_indicators.moc"
