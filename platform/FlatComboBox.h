#pragma once

#include <QComboBox>

// A flat drop-down list with an editable text part, items 13 pixels high.
// itemIndex is the chosen item, -1 when none: typing into the text part
// leaves no item chosen; choosing an item (by the list or setItemIndex)
// replaces the text with its caption; setItemIndex with an index that has no
// item leaves no item chosen and an empty text.
class TFlatComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(int itemIndex READ itemIndex WRITE setItemIndex)

public:
    explicit TFlatComboBox(QWidget* parent = nullptr);

    int itemIndex() const;
    void setItemIndex(int index);

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
