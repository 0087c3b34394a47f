#include "resources/AppIcon.h"

#include <QImage>

#include "resources/IconPixels.h"

// The sizes title bars, task bars and window switchers ask for; the large
// ones stay with the installed theme icons, where the desktop's menus find
// them. They come as ready pixels compiled in (resources/IconPixels.cpp
// writes them from the PNGs at build time): the window shows its icon
// without loading a PNG decoder or any image format plugin.
namespace {

QPixmap IconPicture(const IconPixels& picture)
{
    // The image reads the compiled-in pixels where they are; the pixmap
    // made from it is the window system's own copy.
    const QImage image(reinterpret_cast<const uchar*>(picture.pixels), picture.size, picture.size, picture.size * 4,
                       QImage::Format_ARGB32_Premultiplied);
    return QPixmap::fromImage(image);
}

}  // namespace

QIcon KestroveIcon()
{
    QIcon icon;
    for (int i = 0; i < WindowIconPixelsCount; ++i)
        icon.addPixmap(IconPicture(WindowIconPixels[i]));
    return icon;
}

QPixmap KestroveIcon32()
{
    for (int i = 0; i < WindowIconPixelsCount; ++i)
        if (WindowIconPixels[i].size == 32)
            return IconPicture(WindowIconPixels[i]);
    return {};
}
