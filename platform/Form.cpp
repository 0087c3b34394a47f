#include "platform/Form.h"

#include "platform/FlatLook.h"
#include "platform/GradientCaption.h"
#include "platform/StandInFont.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace {

// A label's text as it reads: each "&" that marks a mnemonic goes, "&&"
// stays as one "&". A plain loop: a regular expression here would pull the
// whole expression engine into every start-up.
QString WithoutMnemonics(const QString& text)
{
    QString name;
    name.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && !(i + 1 < text.size() && text[i + 1] == u'&'))
            continue;
        name += text[i];
    }
    return name;
}

}  // namespace

TForm::TForm(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      caption_(new TRxGradientCaption(this)), client_(new QWidget(this))
{
    caption_->setObjectName(QStringLiteral("RxGradientCaption1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(borderWidth, borderWidth, borderWidth, borderWidth);
    layout->setSpacing(0);
    layout->addWidget(caption_);
    layout->addWidget(client_);
    // The form description's font is replaced by its stand-in as soon as it
    // is set, before any control measures a text with it: a family that is
    // not installed would otherwise be looked for among every installed face.
    client_->installEventFilter(this);
}

bool TForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == client_ && event->type() == QEvent::FontChange && client_->testAttribute(Qt::WA_SetFont)) {
        const QFont font = client_->font();
        const QFont standIn = StandInFont(font);
        if (standIn.families() != font.families())
            client_->setFont(standIn);
    }
    return QDialog::eventFilter(watched, event);
}

TForm::~TForm() = default;

QWidget* TForm::clientArea() const
{
    return client_;
}

TRxGradientCaption* TForm::gradientCaption() const
{
    return caption_;
}

void TForm::fixClientSize()
{
    client_->setObjectName(QStringLiteral("clientArea"));
    const QSize client = client_->size();
    client_->setFixedSize(client);
    setFixedSize(client.width() + 2 * borderWidth, TRxGradientCaption::barHeight + client.height() + 2 * borderWidth);

    // The caption bar gives the window its title.
    if (!client_->windowTitle().isEmpty()) {
        if (caption_->caption().isEmpty())
            caption_->setCaption(client_->windowTitle());
        else
            setWindowTitle(client_->windowTitle());
    }
    if (client_->testAttribute(Qt::WA_SetWindowIcon))
        setWindowIcon(client_->windowIcon());
    if (client_->testAttribute(Qt::WA_SetFont))
        setFont(client_->font());  // already the stand-in (eventFilter)
    if (const QVariant font = client_->property("captionFont"); font.canConvert<QFont>())
        caption_->setCaptionFont(StandInFont(font.value<QFont>()));

    // A screen reader names a control after the label that stands for it
    // (its buddy), also where the focus rests on a part inside the control.
    for (QLabel* label : client_->findChildren<QLabel*>()) {
        QWidget* buddy = label->buddy();
        if (!buddy || !buddy->accessibleName().isEmpty())
            continue;
        const QString name = WithoutMnemonics(label->text());
        buddy->setAccessibleName(name);
        if (QWidget* proxy = buddy->focusProxy(); proxy && proxy->accessibleName().isEmpty())
            proxy->setAccessibleName(name);
        // A part that hands its focus to the control (a spin box's text).
        for (QWidget* part : buddy->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (part->focusProxy() == buddy && part->accessibleName().isEmpty())
                part->setAccessibleName(name);
    }
}

void TForm::fitLabels()
{
    // The width the client needs for its labels, each with as much room on
    // its right as it has on its left.
    int needed = client_->width();
    for (QLabel* label : client_->findChildren<QLabel*>()) {
        const QSize text = label->fontMetrics().size(0, label->text());
        label->resize(std::max(label->width(), text.width()), std::max(label->height(), text.height()));
        if (label->x() >= 0 && text.width() > 0)
            needed = std::max(needed, label->x() + text.width() + label->x());
    }
    if (needed <= client_->width())
        return;
    // The window grows to the right; what the description centred stays
    // centred.
    const int grow = needed - client_->width();
    for (QWidget* child : client_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const int left = child->x(), right = client_->width() - child->geometry().right() - 1;
        if (std::abs(left - right) <= 8)  // centred, give or take a few pixels
            child->move(child->x() + grow / 2, child->y());
    }
    client_->setFixedSize(client_->width() + grow, client_->height());
    setFixedSize(width() + grow, height());
}

void TForm::centerOnScreen()
{
    CenterOnScreen(this);
}

void TForm::centerOn(const QWidget* other)
{
    CenterOnWindow(this, other);
}

void TForm::keyPressEvent(QKeyEvent* event)
{
    // A key the focused control left alone arrives here. Return and keypad
    // Enter press the focused push button, whatever kind it is.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && modifiers == Qt::NoModifier) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isEnabled()) {
            event->accept();
            button->click();
            return;
        }
    }
    // Not the dialog's own keys: Escape does not close a form, and Return
    // looks for no default button.
    QWidget::keyPressEvent(event);
}

void TForm::showEvent(QShowEvent* event)
{
    // No push button of a form is a default button (a dialog's would be,
    // and would be drawn so), and the dialog's own placement over its parent
    // is left out: a form stays where it was put.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);
    QWidget::showEvent(event);
}

int TForm::showModal()
{
    if (isVisible())
        throw std::logic_error("Cannot make a visible window modal");
    // exec() starts from the result 0 and keeps the window modal only while
    // it runs.
    return exec();
}

void TForm::setVisible(bool visible)
{
    QDialog::setVisible(visible);
    if (visible && testAttribute(Qt::WA_ShowModal)) {
        raise();
        activateWindow();
    }
}

int TForm::modalResult() const
{
    return result();
}

void TForm::setModalResult(int result)
{
    if (result != 0 && isVisible())
        done(result);
    else
        setResult(result);
}

void TForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange)
        caption_->update();
    QDialog::changeEvent(event);
}

void TForm::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    FlatLook::DrawBorder(painter, rect(), palette().color(QPalette::Shadow));
}
