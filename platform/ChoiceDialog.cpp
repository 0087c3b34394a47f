/*
 * Builds a modal list dialog and returns the chosen index, or answers in the user's place during
 * tests. ShowChoice() constructs the dialog in both cases; with a pending answer or recording on,
 * it stores what shown() reads from the widgets and returns without exec(). Otherwise it runs the
 * dialog and reads currentIndex() after it closes. The test settings live in one shared TestHooks,
 * so they last from call to call until taken or reset.
 */
#include "platform/ChoiceDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "platform/Application.h"
#include "platform/WindowPlacement.h"

namespace {

struct TestHooks {
    // The pending answer: an empty inner optional for a cancel.
    std::optional<std::optional<int>> next;
    bool recording = false;
    QList<TChoiceDialog::Shown> shown;
};

TestHooks& hooks()
{
    static TestHooks h;
    return h;
}

}  // namespace

TChoiceDialog::TChoiceDialog(const QString& text, const QStringList& items, int current, const QString& acceptText,
                             const QString& cancelText, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      text_(text), list_(new QListWidget(this)), accept_(new QPushButton(acceptText, this)),
      cancel_(new QPushButton(cancelText, this))
{
    setObjectName(QStringLiteral("dlgChoice"));
    setWindowTitle(TApplication::title());
    setWindowModality(Qt::ApplicationModal);

    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("lblChoice"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);

    list_->setObjectName(QStringLiteral("lstChoice"));
    list_->addItems(items);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setCurrentRow(current);
    // As tall as the items (a short list needs no scrolling), as wide as
    // the longest.
    list_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    label->setBuddy(list_);

    accept_->setObjectName(QStringLiteral("cmdChoiceAccept"));
    cancel_->setObjectName(QStringLiteral("cmdChoiceCancel"));
    accept_->setDefault(true);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(accept_, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel_, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemActivated, this, &QDialog::accept);
    // Nothing chosen, nothing to accept.
    const auto enable = [this] { accept_->setEnabled(list_->currentRow() >= 0); };
    connect(list_, &QListWidget::currentRowChanged, this, enable);
    // setCurrentRow() ran before the connection was made, so the button's first state has to be
    // set by hand. An empty list has no current row and starts with accept disabled.
    enable();

    auto* layout = new QVBoxLayout(this);
    // As large as its contents: nothing to resize or maximise.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(label);
    layout->addWidget(list_);
    layout->addWidget(buttons);
    list_->setFocus();
}

int TChoiceDialog::currentIndex() const
{
    return list_->currentRow();
}

// Centres at each show, once the base class has handled the event; a parent that is a mere control
// is resolved to its top-level window.
void TChoiceDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (parentWidget())
        CenterOnWindow(this, parentWidget()->window());
    else
        CenterOnScreen(this);
}

// Apart from the text, this reads the widgets and not the constructor's arguments, so the recorded
// row is the one the list really holds.
TChoiceDialog::Shown TChoiceDialog::shown() const
{
    Shown result{windowTitle(), text_, {}, list_->currentRow(), {accept_->text(), cancel_->text()}};
    for (int i = 0; i < list_->count(); ++i)
        result.items << list_->item(i)->text();
    return result;
}

void TChoiceDialog::setRecording(bool on)
{
    hooks().recording = on;
}

void TChoiceDialog::setNextChoice(int index)
{
    hooks().next = index;
}

void TChoiceDialog::setNextCancel()
{
    // Sets the outer optional with an empty inner one: an answer is pending, and it is a cancel.
    // Assigning std::nullopt would instead mean that no answer is pending.
    hooks().next = std::optional<int>();
}

QList<TChoiceDialog::Shown> TChoiceDialog::takeShown()
{
    return std::exchange(hooks().shown, {});
}

void TChoiceDialog::resetTestHooks()
{
    hooks() = TestHooks{};
}

std::optional<int> ShowChoice(const QString& text, const QStringList& items, int current, const QString& acceptText,
                              const QString& cancelText, QWidget* parent)
{
    TChoiceDialog dialog(text, items, current, acceptText, cancelText, parent);
    if (hooks().next || hooks().recording) {
        hooks().shown.append(dialog.shown());
        // The exchange clears the pending answer as it is read, so it serves one call.
        const std::optional<int> answer =
            hooks().next ? *std::exchange(hooks().next, std::nullopt) : std::optional<int>(dialog.currentIndex());
        // With 3 items, answers 0 to 2 are returned; 3 or -1 counts as a cancel, as does the -1 of
        // an empty list.
        if (answer && (*answer < 0 || *answer >= items.size()))
            return std::nullopt;
        return answer;
    }
    // An accept with no current row still counts as a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.currentIndex() < 0)
        return std::nullopt;
    return dialog.currentIndex();
}
