// What a screen reader hears: every value control named by its label, every
// button by its caption, the About window's lines and link.
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include "editor/About.h"
#include "tests/support/EditorFixture.h"

namespace {

// Asks Qt's accessibility interfaces for the names of the editor's controls, the route a screen
// reader takes, and compares them with the Greek texts on screen. One helper returns a widget's
// own name; the other adds the names of the labels tied to it, since a value control may be
// announced by either. The first two tests look up controls by object name in the fixture's
// window, while the last one builds an About window of its own.
QString AccessibleName(QWidget* widget)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    // A widget without an interface gives a text that matches no caption, so the comparison fails
    // with a readable message.
    return face ? face->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

using AccessibilityTest = EditorFixture;

// What a screen reader announces for a control: its name, or, where the
// name is the control's value (lists on Linux), the label it is labelled by.
QStringList Announced(QWidget* widget)
{
    QStringList names;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    if (!face)
        return names;
    names << face->text(QAccessible::Name);
    // The Label relation leads from a control to the widgets that label it, so a label not tied to
    // its control adds nothing here.
    for (const auto& [label, relation] : face->relations(QAccessible::Label))
        names << label->text(QAccessible::Name);
    return names;
}

TEST_F(AccessibilityTest, ValueControlsAreNamedByTheirLabels)
{
    const std::pair<const char*, const char*> named[] = {
        {"txtLives", "Ζωές:"},
        {"txtCoins", "Κέρματα:"},
        {"cbMarioType", "Είδος Mario:"},
        {"txtNumOfLevelsComp", "Περασμένες πίστες:"},
        {"txtBrightness", "Φωτεινότητα:"},
        {"cbYoshi", "Yoshi:"},
        {"txtTime", "Χρόνος:"},
        {"txtBonusGameAmount", "Σύνολο bonus παιχνιδιών:"},
        {"cbSpareItem", "Πρόσθετο αντικείμενο:"},
    };
    for (const auto& [name, label] : named) {
        SCOPED_TRACE(name);
        QWidget* box = control(name);
        ASSERT_NE(box, nullptr);
        // The list must hold the whole label text, colon included; a longer name that merely
        // contains it does not count.
        EXPECT_TRUE(Announced(box).contains(QString::fromUtf8(label))) << Announced(box).join(u'|').toStdString();
        // Also where the keyboard focus rests, which may be a part inside the control.
        box->setEnabled(true);
        // Qt ignores setFocus() on a disabled widget, so the control is enabled first.
        box->setFocus();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(Announced(focused).contains(QString::fromUtf8(label)))
            << focused->metaObject()->className() << ": " << Announced(focused).join(u'|').toStdString();
    }
}

TEST_F(AccessibilityTest, ButtonsAreNamedByTheirCaptions)
{
    const std::pair<const char*, const char*> named[] = {
        {"cmdRedBlocks", "Ενεργοποίηση κόκκινων block"},
        {"cmdBlueBlocks", "Ενεργοποίηση μπλε block"},
        {"cmdYellowBlocks", "Ενεργοποίηση κίτρινων block"},
        {"cmdGreenBlocks", "Ενεργοποίηση πράσινων block"},
        {"cmdSaveGame", "Αποθήκευση παιχνιδιού"},
        {"cmdSave", "Αποθήκευση"},
        {"cmdLoad", "Άνοιγμα"},
        {"cmdClose", "Κλείσιμο"},
        {"cmdAbout", "Πληροφορίες"},
    };
    for (const auto& [name, caption] : named) {
        EXPECT_EQ(AccessibleName(control(name)), QString::fromUtf8(caption)) << name;
        EXPECT_EQ(QAccessible::queryAccessibleInterface(control(name))->role(), QAccessible::Button) << name;
    }
}

TEST_F(AccessibilityTest, TheAboutWindowsLinesAndLinkAreReadable)
{
    TfrmAbout about;
    const QString text = AccessibleName(FindControl<QLabel>(&about, "Label1"));
    // The label holds several lines as one text, so each line is searched for within it.
    EXPECT_TRUE(text.contains(
        QStringLiteral("Υποστηρίζει αρχεία των ZSNES, Snes9x, RetroArch, Mednafen, bsnes, higan, ares και Mesen.")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Ελληνική μετάφραση: the Kestrove team"))) << text.toStdString();
    EXPECT_EQ(AccessibleName(FindControl<QLabel>(&about, "lblName")), QStringLiteral("Kestrove"));
    QWidget* link = FindControl(&about, "WebLabel1");
    EXPECT_EQ(AccessibleName(link), QStringLiteral("example.org/kestrove"));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(link);
    // The link gives its address twice, as its name and as its description.
    EXPECT_EQ(face->text(QAccessible::Description), QStringLiteral("example.org/kestrove"));
    EXPECT_EQ(AccessibleName(FindControl(&about, "Button1")), QStringLiteral("OK"));
}

}  // namespace
