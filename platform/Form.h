#pragma once

#include <QWidget>

class TRxGradientCaption;

// The base of every window: a frameless top-level widget made of our own
// caption bar (gradientCaption()) above the client area (clientArea()).
// A form builds its controls into the client area (ui.setupUi(clientArea()))
// and then calls fixClientSize(): the client keeps exactly the size the form
// description gives, and the window is fixed to caption + client.
class TForm : public QWidget {
    Q_OBJECT

public:
    explicit TForm(QWidget* parent = nullptr);

    QWidget* clientArea() const;
    TRxGradientCaption* gradientCaption() const;

    void fixClientSize();
    void centerOnScreen();
    void centerOn(const QWidget* other);

    // Shows the form application-modally and returns when it is hidden;
    // returns the modal result (setModalResult, 0 when closed by the close box).
    int showModal();
    int modalResult() const;
    // Sets the result and hides the form, which ends showModal().
    void setModalResult(int result);
};
