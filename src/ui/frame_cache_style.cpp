#include "ui/frame_cache_style.h"

#include <QFont>
#include <QGroupBox>
#include <QPaintDevice>
#include <QPainter>
#include <QStyleOption>

#include <cmath>

namespace {
// Frames of a few sizes per group box; a window resized again and again
// starts afresh now and then instead of growing the cache.
constexpr int kMostFrames = 64;
constexpr int kBlock = 16;

// The blocks of `image` that hold a pixel that is not fully transparent;
// drawing only these leaves the same pixels as drawing all of it.
QVector<QRect> paintedBlocks(const QImage &image)
{
    QVector<QRect> blocks;
    for (int top = 0; top < image.height(); top += kBlock) {
        for (int left = 0; left < image.width(); left += kBlock) {
            const QRect block = QRect(left, top, kBlock, kBlock) & image.rect();
            bool painted = false;
            for (int y = block.top(); y <= block.bottom() && !painted; ++y) {
                const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
                for (int x = block.left(); x <= block.right() && !painted; ++x)
                    painted = qAlpha(line[x]) != 0;
            }
            if (painted)
                blocks.append(block);
        }
    }
    return blocks;
}

bool copiesOneToOne(const QPainter *painter)
{
    const QTransform &t = painter->transform();
    const QPaintDevice *device = painter->device();
    return device && device->devicePixelRatioF() == 1.0 && t.type() <= QTransform::TxTranslate
           && t.dx() == std::round(t.dx()) && t.dy() == std::round(t.dy()) && painter->opacity() == 1.0
           && painter->compositionMode() == QPainter::CompositionMode_SourceOver;
}
} // namespace

FrameCacheStyle::FrameCacheStyle(QStyle *base) : QProxyStyle(base) {}

void FrameCacheStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                    const QWidget *widget) const
{
    const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
    if (element != PE_FrameGroupBox || !frame || !painter || option->rect.isEmpty() || !copiesOneToOne(painter)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const auto *box = qobject_cast<const QGroupBox *>(widget);
    const QString key = QString::asprintf("%dx%d s%x d%d f%x l%d m%d h%d p%lld t%d c%d r%x", option->rect.width(),
                                          option->rect.height(), unsigned(option->state), int(option->direction),
                                          unsigned(frame->features), frame->lineWidth, frame->midLineWidth,
                                          option->fontMetrics.height(), option->palette.cacheKey(),
                                          box ? int(box->title().isEmpty()) : -1, box ? int(box->isCheckable()) : -1,
                                          unsigned(painter->renderHints()));
    auto found = frames.constFind(key);
    if (found == frames.constEnd()) {
        QImage image(option->rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QStyleOptionFrame at = *frame;
        at.rect = QRect(QPoint(0, 0), option->rect.size());
        {
            QPainter onImage(&image);
            onImage.setRenderHints(painter->renderHints());
            onImage.setPen(painter->pen());
            onImage.setBrush(painter->brush());
            onImage.setFont(painter->font());
            QProxyStyle::drawPrimitive(element, &at, &onImage, widget);
        }
        ++drawn;
        if (frames.size() >= kMostFrames)
            frames.clear();
        found = frames.insert(key, Frame{image, paintedBlocks(image)});
    }
    // Only what the painter can still touch.
    const QPoint at = option->rect.topLeft();
    const QRect reach = painter->hasClipping() ? painter->clipBoundingRect().toAlignedRect().translated(-at)
                                               : found->image.rect();
    QRect part;
    for (const QRect &block : found->blocks)
        part |= block & reach;
    // One copy of the part that holds pixels: a field's paint inside the box
    // usually reaches none of them.
    if (!part.isEmpty())
        painter->drawImage(at + part.topLeft(), found->image, part);
}

QRect FrameCacheStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                                      const QWidget *widget) const
{
    const auto *box = qstyleoption_cast<const QStyleOptionGroupBox *>(option);
    if (control != CC_GroupBox || !box)
        return QProxyStyle::subControlRect(control, option, sub, widget);
    const QFont font = widget ? widget->font() : QFont();
    const QString key = QString::asprintf("%d,%d %dx%d s%x d%d f%x l%d m%d a%x sub%x h%d ", box->rect.x(), box->rect.y(),
                                          box->rect.width(), box->rect.height(), unsigned(box->state),
                                          int(box->direction), unsigned(box->features), box->lineWidth,
                                          box->midLineWidth, unsigned(box->textAlignment), unsigned(sub),
                                          box->fontMetrics.height())
                        + font.key() + QLatin1Char(' ') + box->text;
    auto found = groupBoxRects.constFind(key);
    if (found != groupBoxRects.constEnd())
        return *found;
    const QRect rect = QProxyStyle::subControlRect(control, option, sub, widget);
    if (groupBoxRects.size() >= 16 * kMostFrames)
        groupBoxRects.clear();
    groupBoxRects.insert(key, rect);
    return rect;
}
