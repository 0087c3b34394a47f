#include "Appearance.h"

#include <QApplication>

#include "AppIcon.h"
#include "StandInFont.h"

void ApplyAppearance()
{
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Kestrove"));
    QGuiApplication::setWindowIcon(KestroveIcon());
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    QApplication::setFont(StandInFont(font));
}
