#include "ui/station_look.h"

#include "ui/font_substitutes.h"
#include "ui/frame_cache_style.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

void setUpStationLook()
{
    // Painting at the display rate draws the group-box and field frames
    // again and again: the style keeps them once drawn.
    QApplication::setStyle(new FrameCacheStyle(QStyleFactory::create(QApplication::style()->objectName())));
    installFontSubstitutes();
}
