#include "ui/frame_cache_style.h"

#include "ui/paint_layer.h"

#include <QFont>
#include <QFrame>
#include <QPalette>
#include <QGroupBox>
#include <QPaintEngine>
#include <algorithm>
#include <QPaintDevice>
#include <QPainter>
#include <QStyleOption>

#include <cmath>

namespace {
// Frames of a few sizes per group box; a window resized again and again
// starts afresh now and then instead of growing the cache.
constexpr int kMostFrames = 64;
constexpr int kBlock = 4;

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

// The painted blocks gathered into few rectangles: the blocks of a block row
// that touch one another become one run, and runs of the same columns in
// rows one under the other become one rectangle. A frame gives four: the top
// and bottom bands and the two sides.
QVector<QRect> paintedRects(const QVector<QRect> &blocks)
{
    QVector<QRect> runs;
    for (const QRect &block : blocks) {
        if (!runs.isEmpty() && runs.last().top() == block.top() && runs.last().right() + 1 == block.left())
            runs.last().setRight(block.right());
        else
            runs.append(block);
    }
    QVector<QRect> rects;
    for (const QRect &run : qAsConst(runs)) {
        bool merged = false;
        for (QRect &rect : rects) {
            if (rect.left() == run.left() && rect.right() == run.right() && rect.bottom() + 1 == run.top()) {
                rect.setBottom(run.bottom());
                merged = true;
                break;
            }
        }
        if (!merged)
            rects.append(run);
    }
    return rects;
}

} // namespace

FrameCacheStyle::FrameCacheStyle(QStyle *base) : QProxyStyle(base) {}

void FrameCacheStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                    const QWidget *widget) const
{
    const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
    if (element != PE_FrameGroupBox || !frame || !painter || option->rect.isEmpty() || !paintsOneToOne(*painter)) {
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
    // Fusion draws the group box from a picture of its own: the copy of a
    // blended pixel gives the style's pixel there too (see the tests).
    drawFromCache(frames, key, *frame, painter, true, drawn, [&](const QStyleOptionFrame &at, QPainter *onImage) {
        QProxyStyle::drawPrimitive(element, &at, onImage, widget);
    });
}

void FrameCacheStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                  const QWidget *widget) const
{
    // The frames of the value fields and the plot canvases: lines in the
    // palette's colours around an empty middle, whose look depends on the
    // option and, for a plain line, on the widget's foreground role only.
    // A styled panel is the style's own drawing of the widget and is left
    // to it.
    const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
    const int shape = frame ? int(frame->frameShape) : -1;
    const bool lines = shape == QFrame::Box || shape == QFrame::Panel || shape == QFrame::WinPanel
                       || shape == QFrame::HLine || shape == QFrame::VLine;
    if (element != CE_ShapedFrame || !frame || !lines || !painter || option->rect.isEmpty()
        || !paintsOneToOne(*painter)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The palette by its colours: a style sheet gives its widget a palette
    // copied anew at each paint, whose cache key would change every time.
    QString key = QString::asprintf("%dx%d s%x d%d f%x e%d l%d m%d w%d r%x g%d", option->rect.width(),
                                    option->rect.height(), unsigned(option->state), int(option->direction),
                                    unsigned(frame->features), shape, frame->lineWidth, frame->midLineWidth,
                                    widget ? int(widget->foregroundRole()) : -1, unsigned(painter->renderHints()),
                                    int(option->palette.currentColorGroup()));
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const QBrush &brush = option->palette.brush(QPalette::ColorRole(role));
        if (brush.style() == Qt::SolidPattern)
            key += QString::asprintf(" %x", unsigned(brush.color().rgba()));
        else if (brush.style() == Qt::NoBrush)
            key += QStringLiteral(" n");
        else
            key += QString::asprintf(" p%lld", option->palette.cacheKey());
    }
    drawFromCache(shapedFrames, key, *frame, painter, false, shapedDrawn, [&](const QStyleOptionFrame &at, QPainter *onImage) {
        QProxyStyle::drawControl(element, &at, onImage, widget);
    });
}

void FrameCacheStyle::drawFromCache(QHash<QString, Frame> &cache, const QString &key, const QStyleOptionFrame &frame,
                                    QPainter *painter, bool copyBlended, long long &drawnCount,
                                    const std::function<void(const QStyleOptionFrame &, QPainter *)> &draw) const
{
    auto found = cache.constFind(key);
    if (found == cache.constEnd()) {
        QImage image(frame.rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QStyleOptionFrame at = frame;
        at.rect = QRect(QPoint(0, 0), frame.rect.size());
        {
            QPainter onImage(&image);
            onImage.setRenderHints(painter->renderHints());
            onImage.setPen(painter->pen());
            onImage.setBrush(painter->brush());
            onImage.setFont(painter->font());
            draw(at, &onImage);
        }
        ++drawnCount;
        if (cache.size() >= kMostFrames)
            cache.clear();
        // Unless told otherwise, a frame with a pixel the style blends
        // (neither fully covered nor untouched) is drawn by the style every
        // time: a copy leaves exactly the style's pixels where it replaces
        // them or leaves them as they were.
        found = cache.insert(key, Frame{image, paintedRects(paintedBlocks(image)), copyBlended || opaqueOrClear(image)});
    }
    if (!found->copies) {
        ++drawnCount;
        draw(frame, painter);
        return;
    }
    // Only what the painter can still touch, and of it only the parts that
    // hold pixels: a field's paint inside the box usually reaches none, and
    // a display covering the whole box gets the four bands of the frame
    // without the empty middle (drawing a transparent pixel leaves the one
    // under it as it was).
    const QPoint at = frame.rect.topLeft();
    const QRect reach = painter->hasClipping() ? painter->clipBoundingRect().toAlignedRect().translated(-at)
                                               : found->image.rect();
    for (const QRect &rect : found->rects) {
        const QRect part = rect & reach;
        if (!part.isEmpty())
            painter->drawImage(at + part.topLeft(), found->image, part);
    }
}

QRect FrameCacheStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                                      const QWidget *widget) const
{
    const auto *box = qstyleoption_cast<const QStyleOptionGroupBox *>(option);
    if (control != CC_GroupBox || !box)
        return QProxyStyle::subControlRect(control, option, sub, widget);
    const GroupBoxKey key{box->rect,
                          unsigned(box->state),
                          unsigned(box->features),
                          unsigned(box->textAlignment),
                          unsigned(sub),
                          int(box->direction),
                          box->lineWidth,
                          box->midLineWidth,
                          box->fontMetrics.height(),
                          widget ? widget->font() : QFont(),
                          box->text};
    auto found = groupBoxRects.constFind(key);
    if (found != groupBoxRects.constEnd())
        return *found;
    const QRect rect = QProxyStyle::subControlRect(control, option, sub, widget);
    if (groupBoxRects.size() >= 16 * kMostFrames)
        groupBoxRects.clear();
    groupBoxRects.insert(key, rect);
    return rect;
}

bool FrameCacheStyle::GroupBoxKey::operator==(const GroupBoxKey &o) const
{
    return rect == o.rect && state == o.state && features == o.features && textAlignment == o.textAlignment
           && sub == o.sub && direction == o.direction && lineWidth == o.lineWidth && midLineWidth == o.midLineWidth
           && fontHeight == o.fontHeight && text == o.text && font == o.font;
}

uint qHash(const FrameCacheStyle::GroupBoxKey &key, uint seed)
{
    // The font and the title are compared, not hashed: few boxes share a
    // size and state, and hashing a font builds its description each time.
    uint h = seed;
    for (const int v : {key.rect.x(), key.rect.y(), key.rect.width(), key.rect.height(), int(key.state),
                        int(key.features), int(key.textAlignment), int(key.sub), key.direction, key.lineWidth,
                        key.midLineWidth, key.fontHeight})
        h = h * 31u + uint(v);
    return h;
}

void FrameCacheStyle::drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &pal,
                                   bool enabled, const QString &text, QPalette::ColorRole textRole) const
{
    if (painter && painter->isActive() && !text.isEmpty() && !(flags & Qt::TextWordWrap)
        && painter->deviceTransform().type() <= QTransform::TxTranslate && !text.contains(QLatin1Char('\n'))
        && !text.contains(QChar::LineSeparator)) {
        const int line = painter->fontMetrics().lineSpacing();
        const int reach = std::max(0, line - rect.height()) + line;
        const QRect band(-1000000, rect.top() - reach, 2000000, rect.height() + 2 * reach);
        // The paint event's region (the engine's system clip, on the
        // device) and the painter's own clip (logical).
        const QPaintEngine *engine = painter->paintEngine();
        const QRegion system = engine ? engine->systemClip() : QRegion();
        const bool outside = (painter->hasClipping() && !painter->clipRegion().intersects(band))
                             || (!system.isEmpty() && !system.intersects(painter->deviceTransform().mapRect(band)));
        if (outside) {
            ++skippedTexts;
            return;
        }
    }
    QProxyStyle::drawItemText(painter, rect, flags, pal, enabled, text, textRole);
}
