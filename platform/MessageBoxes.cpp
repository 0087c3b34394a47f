#include "platform/MessageBoxes.h"

#include "platform/Application.h"
#include "platform/DialogSeamPrivate.h"
#include "platform/Form.h"

#include <QAbstractButton>
#include <QEvent>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

namespace {

// A parentless modal box, captioned with the application title, showing its
// text as plain text (every blank kept, "<" and "&" shown as they are),
// centred on the screen with its frame. Qt places a box before the window
// manager has framed it, guessing a title bar of its own; the box is placed
// again whenever its frame turns out to be of another size.
class CentredBox : public QMessageBox {
public:
    CentredBox(QMessageBox::Icon icon, const QString& text)
        : QMessageBox(icon, TApplication::title(), text)
    {
        setTextFormat(Qt::PlainText);
        setWindowModality(Qt::ApplicationModal);
    }

protected:
    bool event(QEvent* event) override
    {
        const bool result = QMessageBox::event(event);
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowActivate:
        case QEvent::UpdateRequest:
            if (isVisible() && frameGeometry().size() != centredFrame_) {
                centredFrame_ = frameGeometry().size();
                CenterOnScreen(this);
            }
            break;
        default:
            break;
        }
        return result;
    }

private:
    QSize centredFrame_;
};

// What a box shows, for the dialog seam's record.
DialogSeam::ShownBox Described(const QMessageBox& box)
{
    DialogSeam::ShownBox shown{box.windowTitle(), box.icon(), box.text(), {}, {}, {}};
    for (QAbstractButton* button : box.buttons())
        shown.buttons << button->text();
    if (box.defaultButton())
        shown.defaultButton = box.defaultButton()->text();
    if (box.escapeButton())
        shown.escapeButton = box.escapeButton()->text();
    return shown;
}

// A box with a single "OK" button.
void showBox(QMessageBox::Icon icon, const QString& text)
{
    CentredBox box(icon, text);
    // A plain "OK": the platform theme may translate, decorate or iconify the standard button.
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    ok->setText(QStringLiteral("OK"));
    ok->setIcon(QIcon());
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    if (DialogSeam::isRecording()) {
        DialogSeam::detail::record(Described(box));
        return;
    }
    box.exec();
}

}  // namespace

bool ShowQuestion(const QString& text, const QString& yesText, const QString& noText)
{
    CentredBox box(QMessageBox::Question, text);
    QPushButton* yes = box.addButton(yesText, QMessageBox::YesRole);
    QPushButton* no = box.addButton(noText, QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    if (DialogSeam::isRecording()) {
        // Answered as the user would: the pending answer's button, or
        // Return's (the default button) when none is pending.
        DialogSeam::detail::record(Described(box));
        const std::optional<bool> answer = DialogSeam::detail::takeNextQuestionAnswer();
        if (!answer)
            return box.defaultButton() == yes;
        return *answer;
    }
    box.exec();
    return box.clickedButton() == yes;
}

void ShowMessage(const QString& text)
{
    showBox(QMessageBox::NoIcon, text);
}

void ShowErrorBox(const QString& text)
{
    showBox(QMessageBox::Critical, WithFullStop(text));
}

QString WithFullStop(const QString& text)
{
    // A surrogate pair's last unit is above "." as well, as its code point is.
    if (!text.isEmpty() && text.back().unicode() > u'.')
        return text + u'.';
    return text;
}
