#pragma once
// A part of a widget's drawing that changes seldom, kept as a picture.
//
// The antenna displays draw the same disc, sector, rings and rays at every
// paint around a needle that moves; those parts cost several times what
// the rest of the display does. A layer draws its part once into a
// transparent picture of the widget's size and copies it from then on, as
// long as what it was drawn with (the size, the painter's pen, brush and
// hints, and what the caller puts in the key) stays the same. The copy
// leaves exactly the pixels the drawing would: the picture is used only
// when every pixel of it is fully covered or untouched (a blended pixel, as
// from antialiasing, sends the drawing to the painter every time), and only
// on a painter that maps it one to one onto the device.

#include <QImage>
#include <QString>

#include <functional>

class QPainter;
class QRect;

// Whether a picture of device pixels, copied through `painter`, lands on
// the same pixels one to one (no scale, whole-pixel offsets, plain copy).
bool paintsOneToOne(const QPainter &painter);
// Whether every pixel of `image` is either fully covered or untouched, so
// that copying it leaves exactly what drawing it would.
bool opaqueOrClear(const QImage &image);

class PaintLayer
{
public:
    // Draws `draw` (in the painter's coordinates, over `area`) through the
    // kept picture when it may, drawing the picture anew when `key` or the
    // painter's state changed.
    void paint(QPainter &painter, const QRect &area, const QString &key, const std::function<void(QPainter &)> &draw);

    // Drawings into the picture and straight onto the painter so far.
    long long drawings() const { return drawn; }

    // Off: every layer draws onto the painter at every paint (the tests
    // compare both ways).
    static void setEnabled(bool on);

private:
    QImage image;
    QString imageKey;
    bool usable = false;
    long long drawn = 0;
};
