#include "editor/InstanceSlot.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QWidget>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

// One slot held: the slot's file, open with a lock only the system keeps.
// Nothing is written into it and nothing is left to clean up: the lock goes
// with the handle, when the holder lets go, exits or is killed, so a slot
// whose holder died is free again at once, with no stale-lock check. (A
// lock file that says who holds it would have to be read, judged and
// removed after every editor that did not end normally.)
class TInstanceSlot::Hold {
public:
    // The slot's lock, or nullptr when another editor holds it.
    static std::unique_ptr<Hold> Take(const QString& fileName)
    {
#ifdef _WIN32
        // Opened with no sharing, the file is the holder's alone.
        const HANDLE handle =
            CreateFileW(reinterpret_cast<const wchar_t*>(fileName.utf16()), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return nullptr;
        return std::unique_ptr<Hold>(new Hold(handle));
#else
        const int descriptor = ::open(QFile::encodeName(fileName).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (descriptor < 0)
            return nullptr;
        // flock locks belong to the open file, so two slots taken in one
        // process exclude each other too.
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            ::close(descriptor);
            return nullptr;
        }
        return std::unique_ptr<Hold>(new Hold(descriptor));
#endif
    }
    ~Hold()
    {
#ifdef _WIN32
        CloseHandle(handle_);
#else
        ::close(handle_);
#endif
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
#ifdef _WIN32
    explicit Hold(HANDLE handle) : handle_(handle)
    {
    }
    HANDLE handle_;
#else
    explicit Hold(int descriptor) : handle_(descriptor)
    {
    }
    int handle_;
#endif
};

TInstanceSlot::TInstanceSlot()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty() || !QDir(runtime).mkpath(QStringLiteral("kestrove")))
        return;
    for (int slot = 0; slot < Slots; ++slot) {
        if (auto hold = Hold::Take(runtime + QStringLiteral("/kestrove/window-%1.lock").arg(slot))) {
            hold_ = std::move(hold);
            number_ = slot;
            return;
        }
    }
}

TInstanceSlot::~TInstanceSlot() = default;

void TInstanceSlot::apply(QWidget* window) const
{
    window->move(window->pos() + QPoint(number_ * Step, number_ * Step));
}
