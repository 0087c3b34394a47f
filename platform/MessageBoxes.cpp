#include "platform/MessageBoxes.h"

#include "platform/Application.h"
#include "platform/DialogSeamPrivate.h"

#include <QAbstractButton>
#include <QIcon>
#include <QPushButton>

namespace {

// One modal box with a single "OK" button, centred on the screen.
void showBox(QMessageBox::Icon icon, const QString& text)
{
    const QString title = TApplication::title();
    if (DialogSeam::isRecording()) {
        DialogSeam::detail::record({title, icon, text});
        return;
    }

    // No parent: Qt then centres the box on the screen rather than on a window.
    QMessageBox box(icon, title, text, QMessageBox::Ok);
    // Plain text keeps every blank and shows file names with "<" or "&" as they are.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    // A plain "OK": the platform theme may translate, decorate or iconify the standard button.
    QAbstractButton* ok = box.button(QMessageBox::Ok);
    ok->setText(QStringLiteral("OK"));
    ok->setIcon(QIcon());
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

}  // namespace

bool ShowQuestion(const QString& text, const QString& yesText, const QString& noText)
{
    const QString title = TApplication::title();
    if (DialogSeam::isRecording()) {
        DialogSeam::detail::record({title, QMessageBox::Question, text});
        return DialogSeam::detail::takeNextQuestionAnswer();
    }

    QMessageBox box(QMessageBox::Question, title, text);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton* yes = box.addButton(yesText, QMessageBox::YesRole);
    QPushButton* no = box.addButton(noText, QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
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
