#include "AppIcon.h"

#include <QString>

QIcon KestroveIcon()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/kestrove-%1.png").arg(size), QSize(size, size));
    return icon;
}

QPixmap KestroveIcon32()
{
    return QPixmap(QStringLiteral(":/icons/kestrove-32.png"));
}
