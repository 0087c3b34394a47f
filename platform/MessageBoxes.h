#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>

// The message, error and question boxes: modal, captioned with the
// application title (the whole of it shows in the window manager's title
// bar), the text shown exactly as given as plain text, centred on the screen,
// their frame included (also when the window manager's frame is only known
// once the box is up), with a close button but none to minimise or maximise.
// Escape closes each of them, with the answer "no" in the question box.

// The message box: no icon, one "OK" button.
void ShowMessage(const QString& text);

// The error display: the critical icon, one "OK" button, the text with a full
// stop added when its last character comes after "." in code-point order.
void ShowErrorBox(const QString& text);

// The question box: the question icon, the buttons yesText and noText;
// noText is the default, and Return and Escape answer it. True for yesText.
bool ShowQuestion(const QString& text, const QString& yesText, const QString& noText);

// The text the error display shows for a message.
QString WithFullStop(const QString& text);

// The box the three functions above show.
class TMessageBox : public QMessageBox, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    TMessageBox(QMessageBox::Icon icon, const QString& text);
    ~TMessageBox() override;

    // What a box showed, as the test hooks below record it: the buttons'
    // texts in the box's order, and the texts of the button Return presses
    // (the default) and of the one Escape presses.
    struct Shown {
        QString title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString text;
        QStringList buttons;
        QString defaultButton;
        QString escapeButton;
    };

    // For tests only. While recording, ShowMessage, ShowErrorBox and
    // ShowQuestion show nothing and append what they would have shown;
    // a question is answered with the pending answer (setNextAnswer), or as
    // Return answers it (its default button) when none is pending.
    static void setRecording(bool on);
    static bool isRecording();
    static QList<Shown> takeShown();
    // For tests only: the next recorded question is answered yes (true) or
    // no (false).
    static void setNextAnswer(bool yes);
    // For tests only: runs action once, when the next question is asked while
    // recording, before it is answered: what another program does while the
    // user reads the question.
    static void setOnNextQuestion(std::function<void()> action);
    // For tests only: clears pending answers and the record, and stops
    // recording.
    static void resetTestHooks();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    bool event(QEvent* event) override;

private:
    // The narrowest the box gets: room for its caption in a window
    // manager's bold title font, beside the window icon and the close box.
    int minimumCaptionWidth() const;
    // Moves the box so that its frame is centred, unless it is already; a
    // window manager that keeps refusing the place is not fought forever.
    void centre();
    // Widens the box to minimumCaptionWidth() where it is narrower.
    void keepCaptionWidth();

    int moves_ = 0;
};
