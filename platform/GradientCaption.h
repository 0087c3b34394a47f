#pragma once

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <optional>

class QAbstractButton;
class QAction;
class QMenu;

// The window's own title bar: the caption text over a left-to-right gradient
// in 128 steps from startColor to the active-caption colour (the palette's
// highlight) while the window is active, from the palette's dark to its
// midlight colour while it is not; the window icon as system menu (Move,
// Close; double-clicking the icon closes the window) and a close box
// (objectNames "SystemMenu", "MoveAction", "CloseAction", "CloseBox"; the
// menu itself is made when first opened).
// Dragging the bar moves the window; Alt+Space opens the system menu and
// Alt+F4 closes the window.
class TRxGradientCaption : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(QColor startColor READ startColor WRITE setStartColor)
    Q_PROPERTY(QFont captionFont READ captionFont WRITE setCaptionFont)

public:
    static constexpr int gradientSteps = 128;
    static constexpr int barHeight = 18;

    explicit TRxGradientCaption(QWidget* parent = nullptr);

    QString caption() const;
    // Also the window's title (task bar, window lists).
    void setCaption(const QString& caption);
    QColor startColor() const;
    void setStartColor(const QColor& color);
    // The font of the caption text: the window's font in bold until set.
    QFont captionFont() const;
    void setCaptionFont(const QFont& font);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QColor gradientStart(bool active) const;
    QColor gradientEnd(bool active) const;
    QColor textColor(bool active) const;
    QRect iconRect() const;
    bool onIcon(const QPoint& globalPos) const;
    QMenu* systemMenu();
    void showSystemMenu(const QPoint& globalPos);
    // The system menu's Move: the window follows the mouse or the arrow keys
    // until a click or Enter; Esc puts it back.
    void beginKeyboardMove();
    void endMove(bool keep);
    void closeWindow();

    QString caption_;
    QColor startColor_{Qt::black};
    std::optional<QFont> captionFont_;
    QAction* moveAction_;
    QAction* closeAction_;
    QMenu* systemMenu_ = nullptr;
    QAbstractButton* closeBox_;
    bool dragging_ = false;
    bool moving_ = false;
    QPoint dragOffset_;
    QPoint moveOrigin_;
    QPoint moveCursorStart_;
    // When a left press on the icon last opened the system menu: a second
    // press on the icon within the double-click time is a double click.
    std::optional<quint64> iconPressTime_;
};
