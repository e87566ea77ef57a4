#pragma once

#include <QWidget>

#include "ui/paint_layer.h"

class QPaintEvent;

// Beam azimuth as a needle over a black disc, seen from above: compass
// letters, the launch-site mark and the tracking-error point. Part of the
// right pane of the main window; refreshed at every angle report.
class AzimuthDisplay : public QWidget
{
    Q_OBJECT

public:
    explicit AzimuthDisplay(QWidget *parent = nullptr);

    // Written directly by the main window: siteAzimuth at construction, the
    // error point and the alarm at every angle report. A change of the error
    // point shows with the next setAzimuth(), of the alarm with update().
    int siteAzimuth = 0;          // launch-site azimuth, degrees
    double errorAzimuth = 0.0;    // tracking error of the last report
    double errorElevation = 0.0;
    bool alarm = false;           // dark red disc instead of black
    bool errorValid = false;      // an error point has been stored
    bool azimuthSet = false;      // setAzimuth has been called
    int shownAzimuth = 0;         // beam azimuth, 0 to 360

    // Folds any whole-degree azimuth into 0..360; negative values are raised
    // into 0..359, positive multiples of 360 stay 360 (drawn like 0).
    static int normalizedAzimuth(int degrees);
    // Folds into 1..360, as the launch-site mark wants it.
    static int siteMarkAzimuth(int degrees);
    // Pixel offset of the error point for one error component: 9 pixels per
    // unit, single precision, truncated toward zero; bounded so that a wild
    // value cannot overflow the conversion.
    static int errorPixelOffset(double error);

    // Drawings of the kept disc and grid pictures so far (for the tests).
    long long layerDrawings() const { return discLayer.drawings() + gridLayer.drawings(); }

signals:
    void azimuthChanged(int);

public slots:
    // Repaints only when the display would look different from its last
    // paint (azimuth, error point, alarm); always signals.
    void setAzimuth(int degrees);

    // Rows of the display, from its top, that its parents leave in view:
    // the window's layout can give the box around it less height than the
    // display has.
    int rowsInView() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Everything the painting shows, in the units it draws: a report that
    // leaves all of it as the last paint showed it asks for no paint.
    struct Look
    {
        int azimuth, site, errorX, errorY;
        bool set, alarm, errorValid;
        bool operator==(const Look &o) const;
    };
    Look look() const;
    // Watches the parents' moves and sizes: the letter under the disc sits
    // in the rows in view.
    void watchParents();
    int paintedRows = -1;
    Look painted{};
    bool paintedValid = false;
    PaintLayer discLayer;
    PaintLayer gridLayer;
};
