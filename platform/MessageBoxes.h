#pragma once

#include <QMessageBox>
#include <QString>

// The message box: modal, centred on the screen, captioned with the
// application title, no icon, one "OK" button, the text exactly as given.
void ShowMessage(const QString& text);

// The error display: modal, captioned with the application title, the
// critical icon, one "OK" button, the text with a full stop added when its
// last character comes after "." in code-point order.
void ShowErrorBox(const QString& text);

// The question box: modal, centred on the screen, captioned with the
// application title, the question icon, the buttons yesText and noText;
// noText is the default, and Return and Escape answer it. True for yesText.
bool ShowQuestion(const QString& text, const QString& yesText, const QString& noText);

// The text the error display shows for a message.
QString WithFullStop(const QString& text);
