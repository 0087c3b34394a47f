#include "resources/AppIcon.h"

#include <QString>

// The sizes title bars, task bars and window switchers ask for. Each one is
// decoded when the icon is made, so the large ones stay with the installed
// theme icons, where the desktop's menus find them.
QIcon KestroveIcon()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addFile(QStringLiteral(":/icons/kestrove-%1.png").arg(size), QSize(size, size));
    return icon;
}

QPixmap KestroveIcon32()
{
    return QPixmap(QStringLiteral(":/icons/kestrove-32.png"));
}
