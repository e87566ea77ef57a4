#pragma once
// Writing a value into one of the window's value fields.
//
// A QLabel whose text changes asks its parent's layout to run again, and
// every layout up to the window follows (each level lays its widget out and
// then asks the level above, whether its size changed or not). The angle,
// range and telemetry values change many times a second while their fields
// keep their size: a new number of the same width gives the field the same
// size hints, and the layouts would put every widget where it already is.
//
// A field's text can be set without telling the layouts; they are told
// afterwards, and only when the field's size hints moved. A field the design
// lets grow still follows its text: a wider text changes the hint and the
// layouts run as before. RepaintThrottle::setFieldText() does the comparing
// once per delivery; setValueFieldText() at once.

#include <QSize>

class QLabel;
class QString;

// The size hints the layouts take from a field.
struct FieldHints
{
    QSize hint;
    QSize minimum;
    bool operator==(const FieldHints &o) const { return hint == o.hint && minimum == o.minimum; }
    bool operator!=(const FieldHints &o) const { return !(*this == o); }
};
FieldHints fieldHints(const QLabel *field);

// Whether a field's text can be set without telling the layouts: not for a
// hidden field (it tells none anyway), a window (none above it), or a
// wrapped text (its height depends on the width the layout gives it).
bool takesQuietText(const QLabel *field);

// QLabel::setText() without telling the layouts (for a field that
// takesQuietText()). The field repaints as after setText(); the caller tells
// the layouts (QWidget::updateGeometry()) when the hints moved.
void setTextQuietly(QLabel *field, const QString &text);

// QLabel::setText(), the layouts told only when the field's hints moved.
void setValueFieldText(QLabel *field, const QString &text);

class QFont;

// All ten digits (a mask of digits, bit d for digit d).
constexpr int kAllDigits = 0x3ff;

// The shape of a number's text: each digit of `plainDigits` as '0', the
// other digits, the signs, point and blank as they are; empty for a text
// with any other character (which then has no shape to share with another).
QString numberShape(const QString &text, int plainDigits = kAllDigits);

// The digits that are laid out in `font` exactly as wide as '0' wherever
// they stand: alone, and next to any digit, sign, point or blank (no
// kerning of their own). Texts of one numberShape() over these digits are
// then all equally wide, so a field whose text keeps its shape keeps its
// size hints, and they need not be worked out (which lays the text out)
// again. Worked out once per font.
int plainDigitsOf(const QFont &font);
