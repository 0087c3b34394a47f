#pragma once

// The editor window shown and active, with the application title set and the
// message and error boxes recorded instead of shown.
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <utility>

#include "editor/EditorWindow.h"
#include "platform/Application.h"
#include "platform/ChoiceDialog.h"
#include "platform/MessageBoxes.h"
#include "platform/OpenDialog.h"
#include "tests/support/GuiTest.h"
#include "tests/support/SampleStates.h"

// The error a file that is not a save state gets, as the editor shows it.
inline QString NotAStateMessage(const std::filesystem::path& file)
{
    return QStringLiteral("Το αρχείο %1 δεν είναι αποθηκευμένο παιχνίδι SNES που γνωρίζει το Kestrove.")
        .arg(QPath(file));
}

// The question a save asks when another program changed a shown value.
inline const QString ChangedQuestion =
    QStringLiteral("Το αρχείο άλλαξε από άλλο πρόγραμμα μετά το άνοιγμά του. Να γραφτούν οι τιμές του παραθύρου;");

// A ZSNES state's bytes by offset in which every field holds a value the
// window shows as it is (so that a save writes only what was edited), with
// the chosen ones changed: the catalogue's.
inline std::map<std::int32_t, unsigned char> ValidFields(std::map<std::int32_t, unsigned char> chosen)
{
    return Samples::ValidFields(std::move(chosen));
}

class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        TApplication::setTitle(QStringLiteral("Kestrove"));
        TMessageBox::resetTestHooks();
        TOpenDialog::resetTestHooks();
        TChoiceDialog::resetTestHooks();
        TMessageBox::setRecording(true);
        TChoiceDialog::setRecording(true);
        editor = std::make_unique<TfrmKestrove>();
        editor->show();
        editor->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    }
    void TearDown() override
    {
        editor.reset();
        TMessageBox::resetTestHooks();
        TOpenDialog::resetTestHooks();
        TChoiceDialog::resetTestHooks();
    }

    template <class T = QWidget> T* control(const char* name) { return FindControl<T>(editor.get(), name); }

    // A click on the button with that name.
    void click(const char* name) { QTest::mouseClick(control<QPushButton>(name), Qt::LeftButton); }
    // "Άνοιγμα", the dialog answered with this file.
    void open(const std::filesystem::path& file)
    {
        TOpenDialog::setNextFileName(QPath(file));
        click("cmdLoad");
    }
    // The box's text replaced by typing, as a user does it.
    void type(const char* box, const QString& text)
    {
        auto* edit = control<QLineEdit>(box);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        TypeText(edit, text);
    }

    std::unique_ptr<TfrmKestrove> editor;
};
