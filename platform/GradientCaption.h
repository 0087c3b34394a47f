#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// The window's own title bar: the caption text over a left-to-right gradient
// in 128 steps from startColor to the active-caption colour (inactive-caption
// colours while the window is not active), the window icon as system menu
// (Move, Close) and a close box. Dragging it moves the window.
class TRxGradientCaption : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(QColor startColor READ startColor WRITE setStartColor)

public:
    explicit TRxGradientCaption(QWidget* parent = nullptr);

    QString caption() const;
    void setCaption(const QString& caption);
    QColor startColor() const;
    void setStartColor(const QColor& color);
};
