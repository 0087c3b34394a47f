#pragma once

#include <QColor>
#include <QComboBox>

// A flat drop-down list with an editable text part, inside a one-pixel border
// (colorBorder; the palette's mid colour until set). itemHeight fixes the
// height of the list's items (0: the style's own height).
// itemIndex is the chosen item, -1 when none: typing into the text part
// completes nothing and leaves no item chosen; choosing an item (by the list
// or setItemIndex) replaces the text with its caption; setItemIndex with an
// index that has no item leaves no item chosen and an empty text.
class TFlatComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(int itemIndex READ itemIndex WRITE setItemIndex)
    Q_PROPERTY(int itemHeight READ itemHeight WRITE setItemHeight)
    Q_PROPERTY(QColor colorBorder READ colorBorder WRITE setColorBorder)

public:
    explicit TFlatComboBox(QWidget* parent = nullptr);

    int itemIndex() const;
    void setItemIndex(int index);
    int itemHeight() const;
    void setItemHeight(int height);
    QColor colorBorder() const;
    void setColorBorder(const QColor& color);

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int itemHeight_ = 0;
    QColor colorBorder_;
};
