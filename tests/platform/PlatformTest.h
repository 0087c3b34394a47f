#pragma once

// Helpers the platform tests share: a shown, active window for controls that
// need the keyboard focus, and a way to answer a modal window once it is up.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

#include "platform/MessageBoxes.h"

// Shows a window and waits until it is the active one.
inline bool Activate(QWidget* window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// A plain window with one line edit to move the focus to (other).
class ActiveWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(400, 200);
        other->setObjectName(QStringLiteral("other"));
        other->setGeometry(0, 170, 100, 20);
    }
    void activate() { ASSERT_TRUE(Activate(&window)); }

    QWidget window;
    QLineEdit* other = new QLineEdit(&window);
};

// Runs check on the modal window as soon as the event loop shows it; check
// must close it.
template <class Check> void OnNextModal(Check check)
{
    QTimer::singleShot(0, qApp, [check] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        check(modal);
    });
}

// The three boxes with a one-letter text: the narrowest each kind makes.
struct ShownBox {
    const char* kind;
    std::function<void()> show;
};
inline const ShownBox NarrowestBoxes[] = {
    {"message", [] { ShowMessage(QStringLiteral("Α")); }},
    {"error", [] { ShowErrorBox(QStringLiteral("Α")); }},
    {"question", [] { ShowQuestion(QStringLiteral("Α;"), QStringLiteral("Ναι"), QStringLiteral("Όχι")); }},
};
