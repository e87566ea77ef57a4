#include "text_fit.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolButton>

#include <qwt_plot.h>

QByteArray sizeRow(QSize s)
{
    return QByteArray::number(s.width()) + 'x' + QByteArray::number(s.height());
}

bool isToolkitInternal(const QWidget *w)
{
    if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
        return true;
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QwtPlot *>(p) || qobject_cast<const QTabBar *>(p)
            || qobject_cast<const QAbstractSpinBox *>(p))
            return true;
    return false;
}

namespace {

// The room of a check box's or radio button's text: its width less the
// indicator and the spacing after it.
QSize indicatorButtonRoom(QAbstractButton *button, QStyle::PixelMetric indicator, QStyle::PixelMetric spacing)
{
    const int used = button->style()->pixelMetric(indicator, nullptr, button)
                     + button->style()->pixelMetric(spacing, nullptr, button);
    return button->size() - QSize(used, 0);
}

} // namespace

QString textCut(QWidget *w)
{
    QString text;
    QSize room;
    if (auto *label = qobject_cast<QLabel *>(w)) {
        if (label->frameShape() == QFrame::WinPanel || label->text().isEmpty())
            return {};
        if (Qt::mightBeRichText(label->text())) {
            const QSize hint = label->sizeHint();
            if (label->width() < hint.width() || label->height() < hint.height())
                return QString::fromLatin1(sizeRow(label->size()) + " < " + sizeRow(hint));
            return {};
        }
        text = label->text();
        room = label->contentsRect().size() - QSize(2 * label->margin(), 2 * label->margin());
    } else if (auto *box = qobject_cast<QCheckBox *>(w)) {
        text = box->text();
        room = indicatorButtonRoom(box, QStyle::PM_IndicatorWidth, QStyle::PM_CheckBoxLabelSpacing);
    } else if (auto *radio = qobject_cast<QRadioButton *>(w)) {
        text = radio->text();
        room = indicatorButtonRoom(radio, QStyle::PM_ExclusiveIndicatorWidth, QStyle::PM_RadioButtonLabelSpacing);
    } else if (auto *button = qobject_cast<QPushButton *>(w)) {
        text = button->text();
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = text;
        if (button->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).size();
    } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
        text = group->title();
        if (text.isEmpty())
            return {};
        // The title is drawn in the frame's label rectangle: it must lie
        // inside the box, and hold the letters.
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = text;
        option.lineWidth = 1;
        option.midLineWidth = 0;
        option.textAlignment = group->alignment();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        if (group->isCheckable())
            option.subControls |= QStyle::SC_GroupBoxCheckBox;
        const QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        if (!group->rect().contains(label))
            return QStringLiteral("title at %1,%2 %3 outside the box %4")
                .arg(label.x())
                .arg(label.y())
                .arg(QString::fromLatin1(sizeRow(label.size())), QString::fromLatin1(sizeRow(group->size())));
        room = label.size();
    }
    if (text.isEmpty())
        return {};
    const QFontMetrics metrics(w->font());
    // Mnemonic markers take no room.
    const QString shown = QString(text).remove(QLatin1Char('&'));
    const QSize ink(metrics.horizontalAdvance(shown), metrics.tightBoundingRect(shown).height());
    if (ink.width() > room.width() || ink.height() > room.height())
        return QString::fromLatin1(sizeRow(room) + " < " + sizeRow(ink));
    return {};
}

QString tabBarCut(QWidget *widget)
{
    auto *bar = qobject_cast<QTabBar *>(widget);
    if (!bar)
        return {};
    for (QToolButton *scroll : bar->findChildren<QToolButton *>())
        if (scroll->isVisible())
            return QStringLiteral("scroll buttons shown");
    QStringList cut;
    const QFontMetrics metrics(bar->font());
    for (int i = 0; i < bar->count(); ++i) {
        // Where the style draws the text of the tab, and what the text needs
        // there; a tab reaching past the bar is cut as well.
        QStyleOptionTab option;
        option.initFrom(bar);
        option.rect = bar->tabRect(i);
        option.text = bar->tabText(i);
        option.shape = bar->shape();
        option.icon = bar->tabIcon(i);
        option.iconSize = bar->iconSize();
        const QRect textRect = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &option, bar);
        const int needed = metrics.horizontalAdvance(option.text);
        if (textRect.width() < needed || option.rect.right() > bar->width() - 1)
            cut << QStringLiteral("\"%1\" %2 < %3").arg(option.text).arg(textRect.width()).arg(needed);
    }
    return cut.join(QLatin1String("; "));
}

QStringList textsCut(QWidget *window)
{
    QStringList cut;
    const QList<QTabWidget *> tabWidgets = window->findChildren<QTabWidget *>();
    QHash<QTabWidget *, int> current;
    for (QTabWidget *tabs : tabWidgets)
        current.insert(tabs, tabs->currentIndex());
    auto look = [&]() {
        QCoreApplication::processEvents();
        for (QWidget *w : window->findChildren<QWidget *>()) {
            if (!w->isVisible())
                continue;
            QString why;
            if (qobject_cast<QTabBar *>(w)) {
                why = tabBarCut(w);
                if (!why.isEmpty())
                    cut << QStringLiteral("tab bar of ") + w->parentWidget()->objectName() + QLatin1Char(' ') + why;
                continue;
            }
            if (isToolkitInternal(w))
                continue;
            why = textCut(w);
            if (!why.isEmpty())
                cut << w->objectName() + QLatin1Char(' ') + why;
        }
    };
    look();
    for (QTabWidget *tabs : tabWidgets) {
        for (int page = 0; page < tabs->count(); ++page) {
            tabs->setCurrentIndex(page);
            look();
        }
        tabs->setCurrentIndex(current.value(tabs));
    }
    QCoreApplication::processEvents();
    cut.removeDuplicates();
    return cut;
}
