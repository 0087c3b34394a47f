// Start-up: the application object with its title, the editor window as the
// main window, the About window hidden, then the event loop until the editor
// window closes.
#include <QApplication>

#include "About.h"
#include "Application.h"
#include "Appearance.h"
#include "EditorWindow.h"

int main(int argc, char** argv)
{
    QApplication qtApplication(argc, argv);
    ApplyAppearance();
    TApplication Application;
    TApplication::setTitle(QStringLiteral("Kestrove"));
    auto* frmKestrove = Application.createForm<TfrmKestrove>();
    auto* frmAbout = Application.createForm<TfrmAbout>();
    frmKestrove->setAboutForm(frmAbout);
    return Application.run();
}
