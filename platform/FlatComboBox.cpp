#include "platform/FlatComboBox.h"

#include "platform/FlatLook.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>

namespace {

// List items of the box's item height.
class FixedHeightDelegate : public QStyledItemDelegate {
public:
    explicit FixedHeightDelegate(TFlatComboBox* box) : QStyledItemDelegate(box), box_(box) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QSize natural = QStyledItemDelegate::sizeHint(option, index);
        return box_->itemHeight() > 0 ? QSize(natural.width(), box_->itemHeight()) : natural;
    }

private:
    TFlatComboBox* box_;
};

}  // namespace

TFlatComboBox::TFlatComboBox(QWidget* parent) : QComboBox(parent)
{
    // Editable by its own line edit: setEditable(true) would build the drop-down
    // list's view and frame up front, which for a form's few boxes is most of
    // the memory they take at start-up; the list is made when first shown.
    auto* edit = new QLineEdit(this);
    edit->setPalette(palette());
    setLineEdit(edit);
    setInsertPolicy(QComboBox::NoInsert);
    // Typing completes nothing and chooses nothing.
    setCompleter(nullptr);
    setMaxVisibleItems(8);
    setAttribute(Qt::WA_Hover);

    // Qt chooses the item whose text equals the typed text when the edit
    // loses the focus; here typed text stays typed text, with no item chosen.
    disconnect(lineEdit(), SIGNAL(editingFinished()), this, nullptr);

    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& typed) {
        if (currentIndex() < 0)
            return;
        QLineEdit* edit = lineEdit();
        const int cursor = edit->cursorPosition();
        setCurrentIndex(-1);  // empties the text part
        edit->setText(typed);
        edit->setCursorPosition(cursor);
    });
}

void TFlatComboBox::showPopup()
{
    // The list view is made on first use: creating it for every box up front
    // is a noticeable part of a form's start-up.
    if (!dynamic_cast<FixedHeightDelegate*>(itemDelegate()))
        setItemDelegate(new FixedHeightDelegate(this));
    // The list is at least as wide as its longest item, scroll bar included.
    QAbstractItemView* list = view();
    int width = list->sizeHintForColumn(0) + 2 * list->frameWidth();
    if (count() > maxVisibleItems())
        width += list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    list->setMinimumWidth(width);
    if (QWidget* frame = list->parentWidget()) {
        const QMargins margins = frame->contentsMargins();
        frame->setMinimumWidth(width + margins.left() + margins.right());
    }
    QComboBox::showPopup();
}

int TFlatComboBox::itemHeight() const
{
    return itemHeight_;
}

void TFlatComboBox::setItemHeight(int height)
{
    itemHeight_ = qMax(0, height);
}

QColor TFlatComboBox::colorBorder() const
{
    return FlatLook::OrDefault(colorBorder_, FlatLook::Border(palette()));
}

void TFlatComboBox::setColorBorder(const QColor& color)
{
    colorBorder_ = color;
    update();
}

int TFlatComboBox::itemIndex() const
{
    return currentIndex();
}

void TFlatComboBox::setItemIndex(int index)
{
    if (index < 0 || index >= count()) {
        setCurrentIndex(-1);
        setEditText(QString());
        return;
    }
    setCurrentIndex(index);
    setEditText(itemText(index));
}

void TFlatComboBox::paintEvent(QPaintEvent*)
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect arrow = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);

    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));

    // The drop-down button: a flat face with a small black triangle.
    const QRect button(arrow.left(), 1, width() - 1 - arrow.left(), height() - 2);
    painter.fillRect(button, palette().color(QPalette::Button));
    painter.setPen(colorBorder());
    painter.drawLine(button.topLeft() - QPoint(1, 0), button.bottomLeft() - QPoint(1, 0));
    const QPoint c = button.center() + QPoint(1, 1);
    const QColor arrowColour =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    painter.setPen(Qt::NoPen);
    painter.setBrush(arrowColour);
    const QPoint triangle[3] = {c + QPoint(-3, -2), c + QPoint(3, -2), c + QPoint(0, 1)};
    painter.drawPolygon(triangle, 3);

    FlatLook::DrawBorder(painter, rect(), colorBorder());
}
