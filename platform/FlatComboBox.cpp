#include "platform/FlatComboBox.h"

#include "platform/FlatLook.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>

namespace {

// A stand-in for the completer a combo box makes for a line edit that has
// none (a proxy model wired to the box's model by a dozen connections), made
// only to be removed again: one for every box of the application, which the
// line edit holds while it is handed to the box and then lets go.
QCompleter* PlaceholderCompleter()
{
    static QPointer<QCompleter> placeholder;
    if (!placeholder)
        placeholder = new QCompleter(QCoreApplication::instance());
    return placeholder;
}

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
    edit->setCompleter(PlaceholderCompleter());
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
    // The box and its drop-down button only: the text is the line edit's.
    // Drawn by the flat style without making it the box's own: a combo box
    // hands its style on to its drop-down list, which keeps the
    // application's.
    QStyleOptionComboBox option;
    initStyleOption(&option);
    QPainter painter(this);
    TFlatStyle::instance()->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, this);
}
