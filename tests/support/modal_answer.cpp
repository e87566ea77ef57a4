#include "modal_answer.h"

#include <QAbstractButton>

bool clickButtonWithText(QWidget *dialog, const QString &text)
{
    for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>()) {
        if (b->text() == text && b->isVisible()) {
            b->click();
            return true;
        }
    }
    return false;
}
