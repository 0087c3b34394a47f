// A window with every platform control and a second window beside it, so that
// both caption states can be looked at (run under a display, take a screenshot).
// The colours and fonts are the ones the editor's form description gives.
#include "platform/Application.h"
#include "platform/FlatButton.h"
#include "platform/FlatComboBox.h"
#include "platform/FlatEdit.h"
#include "platform/FlatSpinEdit.h"
#include "platform/Form.h"
#include "platform/GradientCaption.h"
#include "platform/MessageBoxes.h"
#include "platform/WebLabel.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

// Builds both windows completely before showing either, then leaves the action chosen on the
// command line to a timer. The windows and the application object are locals of main, so they last
// until exec() has returned, which is what lets the timer's lambda hold them by reference.
int main(int argc, char** argv)
{
    // Has to come before the first widget; Qt aborts when a widget is made without it.
    QApplication app(argc, argv);
    TApplication::setTitle(QStringLiteral("Kestrove"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    // Copied after the family and size are set, so the caption differs from the body text only in
    // being bold.
    QFont captionFont = font;
    captionFont.setBold(true);
    const QColor focused(143, 183, 207);
    const QColor border(160, 150, 131);

    TForm editor;
    editor.clientArea()->setFont(font);
    editor.clientArea()->setProperty("captionFont", captionFont);
    editor.clientArea()->resize(610, 226);
    editor.gradientCaption()->setCaption(QStringLiteral("Kestrove (Ελληνική μετάφραση)"));
    editor.gradientCaption()->setStartColor(QColor(0, 255, 0));
    editor.setWindowIcon(app.style()->standardIcon(QStyle::SP_ComputerIcon));
    // The parent of the editor's controls. Qt deletes children with their parent, so the plain new
    // expressions below need no delete.
    QWidget* c = editor.clientArea();

    auto* label = new QLabel(QStringLiteral("Ζωές:"), c);
    label->setGeometry(8, 8, 28, 13);
    auto* edit = new TFlatEdit(c);
    edit->setGeometry(160, 8, 169, 19);
    edit->setTypingLimit(2);
    // Four characters against a typing limit of two, set just before: this shows what the control
    // does with a longer text that comes from code and not from the keyboard.
    edit->setText(QStringLiteral("1123"));
    edit->setColorBorder(border);
    // Disabled twins of the edit, the spin edit and the combo box stand beside the enabled ones,
    // so that both looks can be compared in one screenshot.
    auto* disabledEdit = new TFlatEdit(c);
    disabledEdit->setGeometry(160, 32, 169, 19);
    disabledEdit->setEnabled(false);
    disabledEdit->setColorBorder(border);
    auto* combo = new TFlatComboBox(c);
    combo->setGeometry(160, 56, 169, 21);
    combo->setColorBorder(border);
    combo->setItemHeight(13);
    combo->addItems({QStringLiteral("Μικρός Mario"), QStringLiteral("Κανονικός Mario"),
                     QStringLiteral("Mario με μπέρτα"), QStringLiteral("Mario με φωτιά")});
    auto* spin = new TFlatSpinEditInteger(c);
    spin->setGeometry(160, 104, 169, 20);
    // The maximum is set before the value, and 7 lies below it.
    spin->setMaxValue(15);
    spin->setValue(7);
    spin->setColorBorder(border);
    auto* disabledSpin = new TFlatSpinEditInteger(c);
    disabledSpin->setGeometry(160, 128, 169, 20);
    disabledSpin->setEnabled(false);
    disabledSpin->setColorBorder(border);
    auto* disabledCombo = new TFlatComboBox(c);
    disabledCombo->setGeometry(160, 152, 169, 21);
    disabledCombo->setColorBorder(border);
    disabledCombo->addItem(QStringLiteral("Τίποτα"));
    disabledCombo->setEnabled(false);
    auto* web = new TWebLabel(c);
    // At 26 pixels the label is twice as high as the 13-pixel one above, which leaves room for the
    // address to wrap onto a second line.
    web->setGeometry(8, 176, 140, 26);
    web->setText(QStringLiteral("https://example.org/kestrove"));
    web->setAlignment(Qt::AlignCenter);
    web->setWordWrap(true);

    // Plain char arrays, turned into text by fromUtf8 below, so this source has to stay encoded as
    // UTF-8.
    const char* captions[] = {"Ενεργοποίηση κόκκινων block", "Ενεργοποίηση μπλε block", "Ενεργοποίηση κίτρινων block",
                              "Ενεργοποίηση πράσινων block", "Αποθήκευση παιχνιδιού"};
    // Gives the colours shared by both button columns; position and enabled state are left to the
    // loops. The buttons belong to c.
    const auto flatButton = [&](const char* caption) {
        auto* button = new TFlatButton(c);
        button->setText(QString::fromUtf8(caption));
        button->setColorFocused(focused);
        button->setColorHighLight(border);
        button->setColorShadow(border);
        return button;
    };
    for (int i = 0; i < 5; ++i) {
        TFlatButton* button = flatButton(captions[i]);
        // Tops at 8, 32, 56, 80 and 104: the step of 24 is one less than the height of 25, so
        // neighbouring buttons overlap by one pixel row. The loop's bound must match the number of
        // captions.
        button->setGeometry(336, 8 + 24 * i, 157, 25);
        // Only the second button, the one for the blue blocks, is disabled.
        button->setEnabled(i != 1);
    }
    const char* right[] = {"Αποθήκευση", "Άνοιγμα", "Κλείσιμο", "Πληροφορίες"};
    for (int i = 0; i < 4; ++i) {
        TFlatButton* button = flatButton(right[i]);
        // Here the step of 32 leaves 7 pixels between buttons, the same as the gap between the
        // columns: 336 + 157 = 493, and this one starts at 500.
        button->setGeometry(500, 8 + 32 * i, 105, 25);
    }
    editor.fixClientSize();
    editor.move(40, 40);

    TForm about;
    about.clientArea()->setFont(font);
    about.clientArea()->setProperty("captionFont", captionFont);
    about.clientArea()->resize(216, 250);
    about.gradientCaption()->setCaption(QStringLiteral("Πληροφορίες"));
    about.gradientCaption()->setStartColor(QColor(255, 0, 0));
    about.setWindowIcon(app.style()->standardIcon(QStyle::SP_MessageBoxInformation));
    auto* ok = new QPushButton(QStringLiteral("OK"), about.clientArea());
    // Nearly centred: 32 pixels to the left and 216 - 32 - 153 = 31 to the right.
    ok->setGeometry(32, 207, 153, 33);
    about.fixClientSize();
    // The editor starts at 40 and its client area is 610 wide, so it ends near 650; starting at
    // 700 keeps the windows side by side, with both captions in view.
    about.move(700, 40);

    editor.show();
    about.show();
    // The editor ends up active, About inactive; arguments: "about" activates
    // About, "menu" opens the editor's system menu (a click on its icon),
    // "message", "error" and "question" show a box, "popup" drops the list down.
    const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // The timer can fire only once exec() runs the event loop, and the 300 ms give the windows
    // time to appear before one is activated. With no argument, or an unknown one, only the
    // activation and the focus below take place.
    QTimer::singleShot(300, [&] {
        QWidget* active = what == QLatin1String("about") ? static_cast<QWidget*>(&about) : &editor;
        active->activateWindow();
        // When About is the active window, Qt remembers this focus and applies it once the editor
        // becomes active.
        edit->setFocus();
        if (what == QLatin1String("menu")) {
            QWidget* bar = editor.gradientCaption();
            // A point 8 pixels from the left edge and halfway down the bar.
            const QPointF icon(8, bar->height() / 2);
            QMouseEvent press(QEvent::MouseButtonPress, icon, bar->mapToGlobal(icon), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            // Delivered directly, before sendEvent returns, so the event can live on the stack.
            // Only a press is sent, with no release after it.
            QApplication::sendEvent(bar, &press);
        } else if (what == QLatin1String("message"))
            ShowMessage(QStringLiteral(" Τα μπλε block ενεργοποιήθηκαν  "));
        else if (what == QLatin1String("error"))
            ShowErrorBox(QStringLiteral("Cannot open file /home/user/mario.zst"));
        else if (what == QLatin1String("question"))
            ShowQuestion(QStringLiteral("Να γραφτούν οι τιμές του παραθύρου;"), QStringLiteral("Ναι"),
                         QStringLiteral("Όχι"));
        else if (what == QLatin1String("popup"))
            combo->showPopup();
    });
    return app.exec();
}
