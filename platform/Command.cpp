#include "platform/Command.h"

#include "platform/MessageBoxes.h"

#include <QString>
#include <exception>

void RunCommand(const std::function<void()>& handler) noexcept
{
    QString message;
    try {
        handler();
        return;
    } catch (const std::exception& error) {
        message = QString::fromUtf8(error.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    try {
        ShowErrorBox(message);
    } catch (...) {
        // Nothing is left to tell the user with; the window stays usable.
    }
}
