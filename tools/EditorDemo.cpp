// Shows the editor window with a state already opened, for looking at it
// under a display: editor_demo <state file> [save|flag|about]
//   save  types a letter into the lives box and saves (the error box)
//   flag  fires the red blocks (the message box)
//   about opens the About window
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "About.h"
#include "Appearance.h"
#include "Application.h"
#include "DialogSeam.h"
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
    const QStringList args = qtApplication.arguments();
    QTimer::singleShot(300, frmKestrove, [&] {
        if (args.size() > 1) {
            DialogSeam::setNextFileName(args.at(1));
            frmKestrove->findChild<QPushButton*>(QStringLiteral("cmdLoad"))->click();
        }
        const QString action = args.value(2);
        if (action == QLatin1String("save")) {
            frmKestrove->findChild<QLineEdit*>(QStringLiteral("txtLives"))->setText(QStringLiteral("x"));
            frmKestrove->findChild<QPushButton*>(QStringLiteral("cmdSave"))->click();
        } else if (action == QLatin1String("flag")) {
            frmKestrove->findChild<QPushButton*>(QStringLiteral("cmdRedBlocks"))->click();
        } else if (action == QLatin1String("about")) {
            frmKestrove->findChild<QPushButton*>(QStringLiteral("cmdAbout"))->click();
        }
    });
    return Application.run();
}
