#include "modal_answer.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPushButton>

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

QMessageBox *visibleMessageBox()
{
    QMessageBox *box = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *b = qobject_cast<QMessageBox *>(top); b && b->isVisible())
            box = b;
    return box;
}

bool answerSondeSelectionDialog(QWidget *modal, const QString &name)
{
    if (modal->objectName() != QLatin1String("Form2"))
        return false;
    QComboBox *box = modal->findChild<QComboBox *>(QStringLiteral("zondTypeBox2"));
    QPushButton *finish = modal->findChild<QPushButton *>(QStringLiteral("finishButton"));
    if (!box || !finish)
        return false;
    if (name.isNull()) {
        modal->close();
        return true;
    }
    if (box->isEditable())
        box->setCurrentText(name);
    else
        box->setCurrentIndex(box->findText(name));
    finish->click();
    return true;
}

ModalAnswerer *answerSondeSelection(const QString &name, QObject *parent, int times)
{
    return new ModalAnswerer([name](QWidget *modal) { return answerSondeSelectionDialog(modal, name); }, times,
                             parent);
}
