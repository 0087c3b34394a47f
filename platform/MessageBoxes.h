#pragma once

#include <QString>

// The message, error and question boxes: modal, captioned with the
// application title, the text shown exactly as given as plain text, centred
// on the screen, their frame included (also when the window manager's frame
// is only known once the box is up). Escape closes each of them, with the
// answer "no" in the question box.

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
