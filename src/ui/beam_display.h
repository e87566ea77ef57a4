#pragma once

#include <QWidget>

#include "ui/paint_layer.h"

class QEvent;
class QMouseEvent;
class QPaintEvent;

// Beam elevation seen from the side: a sector from -30 to 100 degrees with
// the beam as a line. The operator may point into it with the mouse to ask
// for an elevation; the angle exchange takes that request at its next report.
class BeamDisplay : public QWidget
{
    Q_OBJECT

public:
    explicit BeamDisplay(QWidget *parent = nullptr);

    static constexpr int kLowestElevation = -30;
    static constexpr int kHighestElevation = 100;

    int siteElevation = 0;            // launch-site elevation, degrees
    bool locked = false;              // while true the mouse requests nothing
    bool requestPending = false;      // a pointed elevation not taken yet
    double requestedElevation = 0.0;  // the pointed elevation, -30..100
    int shownElevation = 95;          // beam elevation shown, degrees

    void setLocked(bool on) { locked = on; }
    bool hasElevationRequest() const { return requestPending; }
    // Clears the request and returns the pointed elevation truncated toward zero.
    int takeElevationRequest();

    // The beam's drawable range: above 99 is 100, below -29 is -30.
    static int limitedElevation(int degrees);
    // Elevation pointed at (x, y) in a widget of the given size, seen from the
    // pivot near the right edge and limited to -30..100.
    static double pointedElevation(int width, int height, int x, int y);

    // Drawings of the kept sector and scale pictures so far (for the tests).
    long long layerDrawings() const { return sectorLayer.drawings() + scaleLayer.drawings(); }

signals:
    void elevationChanged(int);

public slots:
    // Repaints only when the beam moves from where the last paint drew it;
    // always signals.
    void setElevation(int degrees);
    void mousePress(QMouseEvent *event);
    void mouseRelease(QMouseEvent *event);
    void mouseMove(QMouseEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void pointAt(const QPoint &position);
    // What the last paint of the whole display showed: a report that leaves
    // the beam and the site mark where they are asks for no paint.
    int paintedElevation = 0;
    int paintedSite = 0;
    bool paintedValid = false;
    PaintLayer sectorLayer;
    PaintLayer scaleLayer;
};
