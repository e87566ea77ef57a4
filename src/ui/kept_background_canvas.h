#pragma once

#include <QPixmap>
#include <QSize>
#include <qwt_plot_canvas.h>

// A plot canvas that keeps its background and border.
//
// At each replot QwtPlotCanvas makes a new picture of its size, fills the
// background, draws the items and the border into it, then copies it to
// the screen. The echo plot is replotted at every paint of the window (each
// range message renews its samples), and of that work only the curve is
// new: the background and the border are the same until the canvas' size,
// palette, frame or style change. They are drawn once into a picture of
// their own; a replot copies it into the canvas picture and draws the items
// over it. The border lies outside the contents rectangle the items are
// clipped to, so drawing it before them leaves the pixels Qwt draws.
// Anything else (a style sheet, rounded corners, a background taken from the
// parents, no canvas picture) is painted by QwtPlotCanvas itself.
class KeptBackgroundCanvas : public QwtPlotCanvas
{
public:
    explicit KeptBackgroundCanvas(QwtPlot *plot = nullptr);

    // QwtPlotCanvas::replot() for new samples of the same items on the same
    // scales: only the band the items covered at the last paint and the band
    // they cover now are repainted (the rest of the canvas shows the kept
    // background there), when every item's extent is known (curves drawn
    // as lines); else the whole canvas.
    void replotItems();

    // Backgrounds drawn so far (for the tests).
    long long backgroundsDrawn() const { return drawn; }
    // Replots that repainted a band only (for the tests).
    long long bandsRepainted() const { return bands; }
    // Whether the last paint went the kept way (for the tests).
    bool keptLastPaint() const { return kept; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool canKeep() const;
    // The rectangle the plot's items draw into with the current scales, or
    // a null one where an item's extent is not known.
    QRect itemsExtent() const;
    // What the background and border depend on.
    struct Key
    {
        QSize size;
        qreal ratio = 0;
        qint64 palette = 0;
        int role = 0, frameStyle = 0, lineWidth = 0, midLineWidth = 0;
        const void *style = nullptr;
        bool operator==(const Key &o) const;
    };
    Key key() const;
    QPixmap background;
    QPixmap picture;
    Key backgroundKey;
    // Where the items of the picture were drawn (null: not known, the whole
    // contents).
    QRect drawnItems;
    bool pictureFresh = true;
    long long drawnBackground = -1;
    long long drawn = 0;
    long long bands = 0;
    bool kept = false;
};
