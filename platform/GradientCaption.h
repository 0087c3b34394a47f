#pragma once

#include <QColor>
#include <QPoint>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QMenu;

// The window's own title bar: the caption text over a left-to-right gradient
// in 128 steps from startColor to the active-caption colour (inactive-caption
// colours while the window is not active), the window icon as system menu
// (Move, Close) and a close box. Dragging it moves the window.
class TRxGradientCaption : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(QColor startColor READ startColor WRITE setStartColor)

public:
    static constexpr int gradientSteps = 128;
    static constexpr int barHeight = 18;

    explicit TRxGradientCaption(QWidget* parent = nullptr);

    QString caption() const;
    // Also the window's title (task bar, window lists).
    void setCaption(const QString& caption);
    QColor startColor() const;
    void setStartColor(const QColor& color);

    // The colours the bar is drawn in while its window is active or not:
    // the gradient's first and last colour and the text colour.
    QColor gradientStart(bool active) const;
    QColor gradientEnd(bool active) const;
    QColor textColor(bool active) const;
    // Tahoma 8 pt (11 pixels) bold, or the system's sans-serif without Tahoma.
    QFont captionFont() const;

    QMenu* systemMenu() const;
    QAbstractButton* closeBox() const;
    // Pops the system menu up below the window icon.
    void showSystemMenu();
    // The system menu's Move: the window follows the mouse or the arrow keys
    // until a click or Enter; Esc puts it back.
    void beginKeyboardMove();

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
    QRect iconRect() const;
    void endMove(bool keep);

    QString caption_;
    QColor startColor_{Qt::black};
    QMenu* systemMenu_;
    QAbstractButton* closeBox_;
    bool dragging_ = false;
    bool moving_ = false;
    QPoint dragOffset_;
    QPoint moveOrigin_;
    QPoint moveCursorStart_;
};
