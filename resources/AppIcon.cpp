#include "resources/AppIcon.h"

#include <QImage>
#include <QImageReader>
#include <QString>

// The sizes title bars, task bars and window switchers ask for. Each one is
// decoded when the icon is made, so the large ones stay with the installed
// theme icons, where the desktop's menus find them.
//
// The pictures are read as PNG with no format detection: QIcon::addFile and
// a QPixmap made from a file name ask every image format plugin whether it
// knows the file, which loads them all (and libjpeg) into a program that
// shows PNGs only.
namespace {

QPixmap IconPicture(int size)
{
    QImageReader reader(QStringLiteral(":/icons/kestrove-%1.png").arg(size), "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

}  // namespace

QIcon KestroveIcon()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(IconPicture(size));
    return icon;
}

QPixmap KestroveIcon32()
{
    return IconPicture(32);
}
