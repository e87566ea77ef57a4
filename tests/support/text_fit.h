#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

// Whether the designed texts of a window fit where the design puts them,
// with the fonts in use.

// Why the text of a caption, button, check box or group box title does not
// fit the room it is given (empty when it does): the advance of the letters
// across, their ink upwards (a descender row lost to a fixed height cuts
// nothing). Value fields (sunken panels) are left out: their placeholders
// are replaced by short numbers at run time.
QString textCut(QWidget *w);

// Why a tab bar does not show every tab text whole (empty when it does):
// visible scroll buttons, or a tab narrower than its text needs (elided).
QString tabBarCut(QWidget *tabBar);

// Every cut text of `window` and its children, as "objectName why", with
// each page of every tab widget shown in turn (the current pages are put
// back). Widgets that Qt and Qwt make for themselves are not looked at,
// except the tab bars.
QStringList textsCut(QWidget *window);

// Children that Qt and Qwt make for themselves (tab bar and its scroll
// buttons, spin box editor, plot canvas and axes) are not part of a design.
bool isToolkitInternal(const QWidget *w);

// A size as "WxH", for failure messages.
QByteArray sizeRow(QSize s);
