// The program icon is compiled into the executable: every size loads from
// the resources, also in this executable, which (like the program) gets them
// only through a static library.
#include "resources/AppIcon.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <gtest/gtest.h>

namespace {

const int IconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

class IconSizeTest : public ::testing::TestWithParam<int> {};

TEST_P(IconSizeTest, LoadsFromResourcesAtItsSize)
{
    const int size = GetParam();
    const QImage image(QStringLiteral(":/icons/kestrove-%1.png").arg(size));
    ASSERT_FALSE(image.isNull()) << "missing from the resources: " << size;
    EXPECT_EQ(image.size(), QSize(size, size));
    // Drawn on a transparent background, with opaque artwork in the middle.
    EXPECT_TRUE(image.hasAlphaChannel());
    EXPECT_EQ(qAlpha(image.pixel(size - 1, 0)), 0) << "top right corner should be cut off";
    EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255);
}

INSTANTIATE_TEST_SUITE_P(AllSizes, IconSizeTest, ::testing::ValuesIn(IconSizes));

TEST(AppIconTest, Icon32IsThirtyTwoSquare)
{
    const QPixmap pixmap = KestroveIcon32();
    ASSERT_FALSE(pixmap.isNull());
    EXPECT_EQ(pixmap.size(), QSize(32, 32));
}

TEST(AppIconTest, WindowIconOffersTheWindowSizes)
{
    const QIcon icon = KestroveIcon();
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    for (int size : {16, 22, 24, 32, 48, 64}) {
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
        // Each size is drawn from its own picture, not scaled from another.
        EXPECT_EQ(icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  QImage(QStringLiteral(":/icons/kestrove-%1.png").arg(size))
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied))
            << size;
    }
}

}  // namespace
