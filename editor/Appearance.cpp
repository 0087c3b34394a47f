/*
 * Sets the application-wide desktop file name, window icon and default font, the last being
 * whatever StandInFont returns for Tahoma 8 pt.
 */
#include "editor/Appearance.h"

#include <QApplication>

#include "platform/StandInFont.h"
#include "resources/AppIcon.h"
#include "resources/AppInfo.h"

void ApplyAppearance()
{
    QGuiApplication::setDesktopFileName(QString::fromLatin1(KestroveAppId));
    QGuiApplication::setWindowIcon(KestroveIcon());
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    QApplication::setFont(StandInFont(font));
}
