#include "value_field.h"

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QString>

FieldHints fieldHints(const QLabel *field)
{
    return {field->sizeHint(), field->minimumSizeHint()};
}

bool takesQuietText(const QLabel *field)
{
    return !field->isHidden() && !field->isWindow() && !field->wordWrap() && !field->hasHeightForWidth();
}

void setTextQuietly(QLabel *field, const QString &text)
{
    // QLabel::setText() ends in QWidget::updateGeometry(), which tells the
    // layouts of a widget that is not hidden. For the length of the call the
    // field counts as hidden; its "visible" state, which its repaint asks
    // for, stays as it is, so the text is set and the field repaints as
    // always.
    field->setAttribute(Qt::WA_WState_Hidden, true);
    field->setText(text);
    field->setAttribute(Qt::WA_WState_Hidden, false);
}

void setValueFieldText(QLabel *field, const QString &text)
{
    if (!field || field->text() == text)
        return;
    if (!takesQuietText(field)) {
        field->setText(text);
        return;
    }
    const FieldHints before = fieldHints(field);
    setTextQuietly(field, text);
    if (fieldHints(field) != before)
        field->updateGeometry();
}

namespace {

const QLatin1String kShapeSigns("+-. ");

bool isShapeSign(QChar c)
{
    return c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char(' ');
}

} // namespace

QString numberShape(const QString &text, int plainDigits)
{
    QString shape(text.size(), Qt::Uninitialized);
    QChar *out = shape.data();
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            *out++ = (plainDigits >> (c.unicode() - '0')) & 1 ? QLatin1Char('0') : c;
        else if (isShapeSign(c))
            *out++ = c;
        else
            return QString();
    }
    return shape;
}

int plainDigitsOf(const QFont &font)
{
    static QHash<QString, int> known;
    const QString key = font.key();
    const auto found = known.constFind(key);
    if (found != known.constEnd())
        return *found;
    // As a label measures its text for its hints: the line's width, laid out.
    const QFontMetrics fm(font);
    const auto width = [&fm](const QString &t) { return fm.boundingRect(0, 0, 2000, 2000, 0, t).width(); };
    QString chars = QStringLiteral("0123456789");
    chars += kShapeSigns;
    const QChar zero = QLatin1Char('0');
    int plain = 0;
    for (int d = 0; d < 10; ++d) {
        const QChar digit = QLatin1Char(char('0' + d));
        bool same = width(QString(digit)) == width(QString(zero));
        for (int j = 0; same && j < chars.size(); ++j) {
            const QChar c = chars.at(j);
            same = width(QString(digit) + c) == width(QString(zero) + c)
                   && width(QString(c) + digit) == width(QString(c) + zero);
        }
        if (same)
            plain |= 1 << d;
    }
    known.insert(key, plain);
    return plain;
}
