#include "ui/paint_layer.h"

#include <QPaintDevice>
#include <QPainter>
#include <QRect>

#include <cmath>

namespace {
bool layersEnabled = true;

QString stateKey(const QPainter &painter, const QRect &area)
{
    const QPen pen = painter.pen();
    const QBrush brush = painter.brush();
    // A pen or brush of a pattern other than plain colour or none is not
    // told apart by its colour: such a state is never kept.
    const bool plain = (brush.style() == Qt::NoBrush || brush.style() == Qt::SolidPattern)
                       && (pen.brush().style() == Qt::NoBrush || pen.brush().style() == Qt::SolidPattern);
    if (!plain)
        return QString();
    return QString::asprintf("%d,%d %dx%d p%x/%d/%g/%d/%d/%d b%x/%d r%x", area.x(), area.y(), area.width(),
                             area.height(), unsigned(pen.color().rgba()), int(pen.style()), pen.widthF(),
                             int(pen.capStyle()), int(pen.joinStyle()), int(pen.isCosmetic()),
                             unsigned(brush.color().rgba()), int(brush.style()), unsigned(painter.renderHints()));
}
} // namespace

bool paintsOneToOne(const QPainter &painter)
{
    const QTransform t = painter.deviceTransform();
    const QPaintDevice *device = painter.device();
    return device && device->devicePixelRatioF() == 1.0 && t.type() <= QTransform::TxTranslate
           && t.dx() == std::round(t.dx()) && t.dy() == std::round(t.dy()) && painter.opacity() == 1.0
           && painter.compositionMode() == QPainter::CompositionMode_SourceOver;
}

bool opaqueOrClear(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(line[x]);
            if (alpha != 0 && alpha != 255)
                return false;
        }
    }
    return true;
}


void PaintLayer::setEnabled(bool on)
{
    layersEnabled = on;
}

void PaintLayer::paint(QPainter &painter, const QRect &area, const QString &key,
                       const std::function<void(QPainter &)> &draw)
{
    const QString state = layersEnabled && !area.isEmpty() && paintsOneToOne(painter) ? stateKey(painter, area) : QString();
    if (state.isEmpty()) {
        ++drawn;
        draw(painter);
        return;
    }
    const QString wanted = state + QLatin1Char(' ') + key;
    if (wanted != imageKey) {
        image = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter onImage(&image);
            onImage.setRenderHints(painter.renderHints());
            onImage.setPen(painter.pen());
            onImage.setBrush(painter.brush());
            onImage.setFont(painter.font());
            onImage.translate(-area.topLeft());
            draw(onImage);
        }
        ++drawn;
        imageKey = wanted;
        usable = opaqueOrClear(image);
        if (!usable)
            image = QImage();
    }
    if (!usable) {
        ++drawn;
        draw(painter);
        return;
    }
    painter.drawImage(area.topLeft(), image);
}
