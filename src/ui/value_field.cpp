#include "value_field.h"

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
