#pragma once

#include <QDialog>

#include "platform/WindowPlacement.h"

class TRxGradientCaption;

// The base of every window: a frameless top-level widget made of our own
// caption bar (gradientCaption()) above the client area (clientArea()),
// inside a one-pixel border.
// Return and keypad Enter press the push button that has the keyboard focus;
// Escape does nothing of its own. A dialog underneath, for its modal
// showing; otherwise a plain window: no default button, and the form stays
// where it was put (or where the window system puts it).
// A form builds its controls into the client area (ui.setupUi(clientArea()))
// and then calls fixClientSize(): the client keeps exactly the size the form
// description gives, and the window is fixed to border + caption + client.
class TForm : public QDialog {
    Q_OBJECT

public:
    static constexpr int borderWidth = 1;

    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    QWidget* clientArea() const;
    TRxGradientCaption* gradientCaption() const;

    // Fixes the client at its current size (the one setupUi gave it) and the
    // window around it, and gives the client back its object name
    // ("clientArea"; setupUi names it after the form). A window title or icon
    // the form description set on the client becomes the window's (and the
    // caption's, when it has none); its font becomes the window's, and a
    // "captionFont" property on it becomes the caption bar's font, each with
    // a stand-in for a family that is not installed (StandInFont). A control
    // a label stands for (the label's buddy) takes the label's text as its
    // accessible name, and so does the part of it the focus rests on.
    void fixClientSize();
    // Labels size themselves to their text: each keeps its place and never
    // becomes smaller than laid out, but a wider font does not clip it; a
    // label that would reach past the client (less its own left margin)
    // widens the window to the right, and controls the description centred
    // stay centred.
    void fitLabels();
    // Places the window so that its frame is centred on the screen's
    // available area, or on the other window's frame.
    void centerOnScreen();
    void centerOn(const QWidget* other);

    // Shows the form application-modally (QDialog::exec) and returns when it
    // is hidden; returns the modal result (setModalResult, 0 when closed by
    // the close box). Throws std::logic_error for a form that is already
    // visible.
    int showModal();
    // The dialog's result.
    int modalResult() const;
    // Sets the result and hides the form (QDialog::done), which ends
    // showModal(). A result of 0 only sets it.
    void setModalResult(int result);

    // A form shown modally comes to the front and takes the focus.
    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    TRxGradientCaption* caption_;
    QWidget* client_;
};
