#pragma once

#include <QClipboard>
#include <QColor>
#include <QLineEdit>

// A flat line edit in its parent's colour inside a one-pixel border
// (colorBorder; the palette's mid colour until set).
// typingLimit caps what the user adds, on every way text comes in: typed
// keys, input-method text, pasting (Ctrl+V, Shift+Insert, the context menu,
// the middle button) and dropping (0: no limit); text the program sets with
// setText may be longer. A paste or a drop brings in its first line only.
class TFlatEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(int typingLimit READ typingLimit WRITE setTypingLimit)
    Q_PROPERTY(QColor colorBorder READ colorBorder WRITE setColorBorder)

public:
    explicit TFlatEdit(QWidget* parent = nullptr);

    int typingLimit() const;
    void setTypingLimit(int limit);
    QColor colorBorder() const;
    void setColorBorder(const QColor& color);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // How many characters the user may still add in place of the selection.
    int room() const;
    void pasteWithinLimit(QClipboard::Mode mode);

    int typingLimit_ = 0;
    QColor colorBorder_;
};
