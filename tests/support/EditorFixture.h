#pragma once

// The editor window shown and active, with the application title set and the
// message and error boxes recorded instead of shown.
#include <QTest>
#include <gtest/gtest.h>
#include <filesystem>
#include <memory>

#include "platform/Application.h"
#include "platform/DialogSeam.h"
#include "editor/EditorWindow.h"
#include "tests/support/GuiTest.h"

// The error a file that is not a save state gets, as the editor shows it
// (defined once, in EditorWindowSafetyTest.cpp).
QString NotAStateMessage(const std::filesystem::path& file);

class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        TApplication::setTitle(QStringLiteral("Kestrove"));
        DialogSeam::reset();
        DialogSeam::setRecording(true);
        editor = std::make_unique<TfrmKestrove>();
        editor->show();
        editor->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    }
    void TearDown() override
    {
        editor.reset();
        DialogSeam::reset();
    }

    template <class T = QWidget>
    T* control(const char* name)
    {
        return FindControl<T>(editor.get(), name);
    }

    std::unique_ptr<TfrmKestrove> editor;
};
