#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>

// A seam for tests: pre-set the next answers of the open-file dialog and of
// the question box, and record the message, error and question boxes instead
// of showing them, so that no modal window blocks a test.
namespace DialogSeam {

struct ShownBox {
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    // The buttons' texts in the box's order, and the texts of the button
    // Return presses (the default) and of the one Escape presses, as the
    // box was set up to show them.
    QStringList buttons;
    QString defaultButton;
    QString escapeButton;
};

// The next TOpenDialog::execute() confirms this name without showing a window.
void setNextFileName(const QString& fileName);
// The next TOpenDialog::execute() is cancelled without showing a window.
void setNextCancel();

// The next question box (ShowQuestion) shown while recording is answered
// yes (true) or no (false). Without a pending answer it is answered as
// Return answers it: with its default button.
void setNextQuestionAnswer(bool yes);

// Runs action once, when the next question box is asked while recording,
// before it is answered: what another program does while the user reads
// the question.
void setOnNextQuestion(std::function<void()> action);

// While recording, ShowMessage, ShowErrorBox and ShowQuestion show nothing
// and append what they would have shown.
void setRecording(bool on);
bool isRecording();
QList<ShownBox> takeShown();

// Clears pending answers and the record, and stops recording.
void reset();

}  // namespace DialogSeam
