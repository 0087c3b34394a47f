#pragma once

#include <QObject>
#include <functional>

// Runs one command handler. Any exception it throws ends the handler and is
// shown by the error display (ShowErrorBox): a std::exception with its
// what(), anything else with a generic text. Nothing escapes into Qt.
void RunCommand(const std::function<void()>& handler) noexcept;

// Connects a signal to a handler method so that the handler runs through
// RunCommand: connectCommand(button, &QPushButton::clicked, this, &TMyForm::buttonClick).
template <class Sender, class Signal, class Receiver>
QMetaObject::Connection connectCommand(Sender* sender, Signal signal, Receiver* receiver, void (Receiver::*handler)())
{
    return QObject::connect(sender, signal, receiver,
                            [receiver, handler] { RunCommand([&] { (receiver->*handler)(); }); });
}
