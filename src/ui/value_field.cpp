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

QString numberShape(const QString &text)
{
    QString shape(text.size(), Qt::Uninitialized);
    QChar *out = shape.data();
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            *out++ = QLatin1Char('0');
        else if (isShapeSign(c))
            *out++ = c;
        else
            return QString();
    }
    return shape;
}

bool numberShapesKeepWidth(const QFont &font)
{
    static QHash<QString, bool> known;
    const QString key = font.key();
    const auto found = known.constFind(key);
    if (found != known.constEnd())
        return *found;
    // As a label measures its text for its hints: the line's width, laid out.
    const QFontMetrics fm(font);
    const auto width = [&fm](const QString &t) { return fm.boundingRect(0, 0, 2000, 2000, 0, t).width(); };
    QString chars = QStringLiteral("0123456789");
    chars += kShapeSigns;
    bool keeps = true;
    for (int i = 0; keeps && i < chars.size(); ++i) {
        const QString one(chars.at(i));
        keeps = width(one) == width(numberShape(one));
        for (int j = 0; keeps && j < chars.size(); ++j) {
            const QString two = one + chars.at(j);
            keeps = width(two) == width(numberShape(two));
        }
    }
    known.insert(key, keeps);
    return keeps;
}
