// One editor of the two-editor race: opens the state named first, types the
// value named second into the lives and coins boxes, says "ready", waits
// for a line on standard input, presses "Αποθήκευση" and says "saved" when
// the save asked nothing, "asked" when it asked (answered with the default),
// or the text of any other box it showed.
#include <QApplication>
#include <QLineEdit>
#include <iostream>
#include <string>

#include "editor/EditorWindow.h"
#include "platform/Application.h"
#include "platform/ChoiceDialog.h"
#include "platform/Command.h"
#include "platform/MessageBoxes.h"
#include "state/CommandStep.h"

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    // As the program does at its start.
    SaveState::KeepFileSizeLimitAnError();
    QApplication application(argc, argv);
    TApplication::setTitle(QStringLiteral("Kestrove"));
    TMessageBox::setRecording(true);
    TChoiceDialog::setRecording(true);
    TfrmKestrove editor;
    RunCommand([&] { editor.OpenStateFile(argv[1]); });
    for (const char* box : {"txtLives", "txtCoins"})
        editor.findChild<QLineEdit*>(QLatin1String(box))->setText(QString::fromLocal8Bit(argv[2]));
    if (!TMessageBox::takeShown().isEmpty())
        return 3;
    std::cout << "ready" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    RunCommand([&] { editor.cmdSaveClick(); });
    const QList<TMessageBox::Shown> shown = TMessageBox::takeShown();
    if (shown.isEmpty())
        std::cout << "saved" << std::endl;
    else if (shown.size() == 1 && shown[0].icon == QMessageBox::Question)
        std::cout << "asked" << std::endl;
    else
        for (const TMessageBox::Shown& box : shown)
            std::cout << box.text.toStdString() << std::endl;
    return 0;
}
