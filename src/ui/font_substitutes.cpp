#include "ui/font_substitutes.h"

#include <QApplication>
#include <QFont>
#include <QStringList>

void installFontSubstitutes()
{
    const QString designFont = QStringLiteral("MS Shell Dlg 2");
    const QString platformFont = QStringLiteral("Segoe UI");
    const QString narrowFont = QStringLiteral("Arial Narrow");
    QFont::insertSubstitutions(designFont, {QStringLiteral("Tahoma"), QStringLiteral("PT Sans"),
                                            QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(platformFont, {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(narrowFont, {QStringLiteral("PT Sans Narrow"), QStringLiteral("Liberation Sans Narrow"),
                                            QStringLiteral("DejaVu Sans Condensed")});
    QFont::insertSubstitutions(QStringLiteral("MS Serif"),
                               {QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"),
                                QStringLiteral("DejaVu Serif")});
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // The designed sizes are in points of the design platform's dialog
    // font; the desktop's own font (another face, another size) would move
    // every text.
    QApplication::setFont(QFont(platformFont, 9));
    QApplication::setFont(QFont(narrowFont, 9), "QTabBar");
}
