// Shows the editor window with a state already opened, for looking at it
// under a display: editor_demo <state file> [save|flag|about|question]
//   save      types a letter into the lives box and saves (the error box)
//   flag      fires the red blocks (the message box)
//   about     opens the About window
//   question  changes the lives byte behind the window's back and saves
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "editor/Appearance.h"
#include "editor/EditorWindow.h"
#include "editor/Startup.h"
#include "platform/Application.h"
#include "platform/FileName.h"
#include "state/Functions.h"
#include "state/SaveStateLayout.h"

int main(int argc, char** argv)
{
    QApplication qtApplication(argc, argv);
    ApplyAppearance();
    TApplication Application;
    TfrmKestrove* frmKestrove = CreateWindows(Application);
    const QStringList args = qtApplication.arguments();
    if (args.size() > 1)
        OpenWhenShown(frmKestrove, NativeFileName(args.at(1)).value_or(std::filesystem::path()));
    QTimer::singleShot(300, frmKestrove, [&] {
        const QString action = args.value(2);
        const auto click = [&](const char* name) {
            frmKestrove->findChild<QPushButton*>(QLatin1String(name))->click();
        };
        if (action == QLatin1String("save")) {
            frmKestrove->findChild<QLineEdit*>(QStringLiteral("txtLives"))->setText(QStringLiteral("x"));
            click("cmdSave");
        } else if (action == QLatin1String("flag")) {
            click("cmdRedBlocks");
        } else if (action == QLatin1String("about")) {
            click("cmdAbout");
        } else if (action == QLatin1String("question")) {
            // Another program changes the lives meanwhile (a ZSNES state).
            const auto file = frmKestrove->stateFile();
            const std::int32_t lives = SaveState::ZsnesOffset(SaveState::FieldOf(SaveState::FieldId::Lives).address);
            WriteFileByte(lives, file, (ReadFileByte(lives, file) + 1) & 0xFF);
            click("cmdSave");
        }
    });
    return Application.run();
}
