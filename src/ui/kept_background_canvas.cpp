#include "ui/kept_background_canvas.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <qwt_painter.h>
#include <qwt_plot.h>

KeptBackgroundCanvas::KeptBackgroundCanvas(QwtPlot *plot) : QwtPlotCanvas(plot) {}

bool KeptBackgroundCanvas::Key::operator==(const Key &o) const
{
    return size == o.size && ratio == o.ratio && palette == o.palette && role == o.role
           && frameStyle == o.frameStyle && lineWidth == o.lineWidth && midLineWidth == o.midLineWidth
           && style == o.style;
}

KeptBackgroundCanvas::Key KeptBackgroundCanvas::key() const
{
    Key k;
    k.size = size();
    k.ratio = devicePixelRatioF();
    k.palette = palette().cacheKey();
    k.role = backgroundRole();
    k.frameStyle = frameStyle();
    k.lineWidth = lineWidth();
    k.midLineWidth = midLineWidth();
    k.style = style();
    return k;
}

bool KeptBackgroundCanvas::canKeep() const
{
    // The cases in which QwtPlotCanvas fills its picture from this widget's
    // own opaque background and draws the border over it.
    return plot() && testPaintAttribute(QwtPlotCanvas::BackingStore) && backingStore()
           && !testAttribute(Qt::WA_StyledBackground) && borderRadius() <= 0.0 && autoFillBackground()
           && palette().brush(backgroundRole()).isOpaque();
}

void KeptBackgroundCanvas::paintEvent(QPaintEvent *event)
{
    kept = canKeep();
    if (!kept) {
        QwtPlotCanvas::paintEvent(event);
        return;
    }
    // A replot empties QwtPlotCanvas' picture; the one kept here then stands
    // for it (shared, not copied), so a paint without a replot copies it as
    // QwtPlotCanvas would.
    QPixmap &store = *const_cast<QPixmap *>(backingStore());
    if (store.isNull() || store.size() != size() * store.devicePixelRatio()) {
        const Key k = key();
        if (background.isNull() || !(k == backgroundKey)) {
            background = QwtPainter::backingStore(this, size());
            QwtPainter::fillPixmap(this, background);
            if (frameWidth() > 0) {
                QPainter p(&background);
                drawBorder(&p);
            }
            backgroundKey = k;
            ++drawn;
        }
        // Qwt's hold on the last picture is let go first, so the picture is
        // drawn over in place instead of being copied anew.
        store = QPixmap();
        if (picture.size() != background.size() || picture.devicePixelRatio() != background.devicePixelRatio())
            picture = QwtPainter::backingStore(this, size());
        QPainter p(&picture);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawPixmap(0, 0, background);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setClipRect(contentsRect(), Qt::IntersectClip);
        plot()->drawCanvas(&p);
        p.end();
        store = picture;
    }
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawPixmap(0, 0, store);
    if (hasFocus() && focusIndicator() == CanvasFocusIndicator)
        drawFocusIndicator(&painter);
}
