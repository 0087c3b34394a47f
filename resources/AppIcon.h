#pragma once

#include <QIcon>
#include <QPixmap>

// The program icon, compiled into the executable from resources/icons
// (":/icons/kestrove-<size>.png").

// The icon in the sizes the windows' title bars and the task bar use.
QIcon KestroveIcon();

// The 32 x 32 picture of the icon, as the About window shows it.
QPixmap KestroveIcon32();
