#include "editor/Appearance.h"

#include <QApplication>

#include "resources/AppIcon.h"
#include "resources/AppInfo.h"
#include "platform/StandInFont.h"

void ApplyAppearance()
{
    QGuiApplication::setDesktopFileName(QString::fromLatin1(KestroveAppId));
    QGuiApplication::setWindowIcon(KestroveIcon());
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    QApplication::setFont(StandInFont(font));
}
