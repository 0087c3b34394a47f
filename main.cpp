// Start-up: the application object with its title, the editor window as the
// main window, the About window hidden, then the event loop until the editor
// window closes.
#include <QApplication>

#include "About.h"
#include "AppIcon.h"
#include "StandInFont.h"
#include "Application.h"
#include "EditorWindow.h"

int main(int argc, char** argv)
{
    QApplication qtApplication(argc, argv);
    // Lets the desktop match the windows with the installed entry and icon;
    // every window shows the program's icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Kestrove"));
    QGuiApplication::setWindowIcon(KestroveIcon());
    // The whole program speaks in the windows' face (Tahoma 8 pt, or its
    // stand-in), message boxes included: one font face loaded, not two.
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    QApplication::setFont(StandInFont(font));
    TApplication Application;
    TApplication::setTitle(QStringLiteral("Kestrove"));
    auto* frmKestrove = Application.createForm<TfrmKestrove>();
    auto* frmAbout = Application.createForm<TfrmAbout>();
    frmKestrove->setAboutForm(frmAbout);
    return Application.run();
}
