#pragma once

#include <QFont>
#include <QHash>
#include <QImage>
#include <QProxyStyle>
#include <QRect>
#include <QString>
#include <QVector>

#include <functional>

class QStyleOptionFrame;

// The window's style, with the frames of its group boxes, value fields and
// plot canvases drawn once per size and kept.
//
// Fusion draws a group box frame from a picture it loads by file name at
// every paint, and the load asks for the file's time, which ends in a
// time-zone lookup and a stat() of the zone file: the most costly single
// step of painting the window's value fields at the display rate, since a
// transparent field is painted with the frame behind it. The frame depends
// only on its size, the option and the box's title and check box, so each
// one is drawn once into a transparent image and copied from then on; the
// copy leaves exactly the pixels the style would have drawn. Anything the
// image cannot reproduce one to one (a scaled or rotated painter, a device
// with more than one pixel per unit, a composition other than plain
// painting over) is drawn by the style itself.
class FrameCacheStyle : public QProxyStyle
{
public:
    // Takes ownership of `base`; null takes the application's default style.
    explicit FrameCacheStyle(QStyle *base = nullptr);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

    // The frames of QFrame's line shapes (box, panel, Windows panel, lines):
    // a value field's and a plot canvas' frame is drawn once per size and
    // state, then copied, as long as its pixels are all opaque.
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;

    // A group box's title, check box, frame and contents rectangles depend on
    // the box's size, title, font and state only, but finding the title's
    // width shapes its text at every paint: they are kept too.
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget = nullptr) const override;

    // A line of text the painter's clip keeps wholly away from is not laid
    // out (a group box's title, when one of its value fields repaints, lies
    // outside the field). The text's ink can reach past its rectangle
    // sideways without bound and upwards and downwards by its line's
    // height: only a clip outside that whole band skips it.
    void drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &pal, bool enabled,
                      const QString &text, QPalette::ColorRole textRole = QPalette::NoRole) const override;

    // Texts not drawn because the clip kept away from them (for the tests).
    long long textsSkipped() const { return skippedTexts; }

    // Group-box frames drawn by the base style so far (for the tests and figures).
    long long framesDrawn() const { return drawn; }
    // Shaped frames drawn by the base style so far: into the cache or, for a
    // frame with blended pixels, at each of its paints.
    long long shapedFramesDrawn() const { return shapedDrawn; }

private:
    // A frame's picture and the rectangles of it that hold any pixel: a
    // frame is a thin border around an empty middle, and a paint of one
    // value field inside the box usually needs none of it.
    struct Frame
    {
        QImage image;
        QVector<QRect> rects;
        bool copies = true; // false: drawn by the style at every paint
    };
    void drawFromCache(QHash<QString, Frame> &cache, const QString &key, const QStyleOptionFrame &frame,
                       QPainter *painter, bool copyBlended, long long &drawnCount,
                       const std::function<void(const QStyleOptionFrame &, QPainter *)> &draw) const;
    mutable QHash<QString, Frame> frames;
    mutable QHash<QString, Frame> shapedFrames;
    // What a group box's sub-control rectangle depends on.
    struct GroupBoxKey
    {
        QRect rect;
        uint state, features, textAlignment, sub;
        int direction, lineWidth, midLineWidth, fontHeight;
        QFont font;
        QString text;
        bool operator==(const GroupBoxKey &o) const;
    };
    friend uint qHash(const GroupBoxKey &key, uint seed);
    mutable QHash<GroupBoxKey, QRect> groupBoxRects;
    mutable long long drawn = 0;
    mutable long long skippedTexts = 0;
    mutable long long shapedDrawn = 0;
};
