#pragma once

#include <QLineEdit>

// A flat line edit. typingLimit caps what the user types or pastes (0: no
// limit); text the program sets with setText may be longer.
class TFlatEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(int typingLimit READ typingLimit WRITE setTypingLimit)

public:
    explicit TFlatEdit(QWidget* parent = nullptr);

    int typingLimit() const;
    void setTypingLimit(int limit);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // How many characters the user may still add in place of the selection.
    int room() const;
    void pasteWithinLimit(bool fromSelection);

    int typingLimit_ = 0;
};
