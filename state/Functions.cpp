#include "Functions.h"

#include <QFile>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

[[noreturn]] void ThrowOpenError(const QString& fileName)
{
    throw EFOpenError(QStringLiteral("Cannot open file %1").arg(fileName).toStdString());
}

#ifdef _WIN32

// One exclusive handle on an existing file, closed on every path.
class ExclusiveFile {
public:
    ExclusiveFile(const QString& fileName, bool forWriting)
    {
        // A name with an embedded NUL would silently name a different file.
        if (fileName.contains(QChar(u'\0')))
            ThrowOpenError(fileName);
        const auto path = reinterpret_cast<const wchar_t*>(fileName.utf16());
        handle_ = CreateFileW(path, forWriting ? GENERIC_WRITE : GENERIC_READ, 0 /* no sharing */,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE)
            ThrowOpenError(fileName);
    }
    ~ExclusiveFile() { CloseHandle(handle_); }
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;

    bool ReadAt(std::int32_t offset, unsigned char& byte)
    {
        if (!Seek(offset))
            return false;
        DWORD done = 0;
        return ReadFile(handle_, &byte, 1, &done, nullptr) && done == 1;
    }
    bool WriteAt(std::int32_t offset, unsigned char byte)
    {
        if (!Seek(offset))
            return false;
        DWORD done = 0;
        return WriteFile(handle_, &byte, 1, &done, nullptr) && done == 1;
    }

private:
    bool Seek(std::int32_t offset)
    {
        LARGE_INTEGER to;
        to.QuadPart = offset;
        return SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN) != 0;
    }
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

#else

// One descriptor on an existing file, held under a non-blocking exclusive
// lock so that no other opener shares it, closed on every path.
class ExclusiveFile {
public:
    ExclusiveFile(const QString& fileName, bool forWriting) : fileName_(fileName)
    {
        const QByteArray path = QFile::encodeName(fileName);
        // A name with an embedded NUL would silently name a different file.
        if (path.contains('\0'))
            ThrowOpenError(fileName);
        // A folder cannot be opened for writing; opened for reading it fails
        // at the read (EISDIR), which ReadAt reports as a failed open. That
        // spares an fstat on every call.
        fd_ = ::open(path.constData(), (forWriting ? O_WRONLY : O_RDONLY) | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0)
            ThrowOpenError(fileName);
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd_);
            ThrowOpenError(fileName);
        }
    }
    ~ExclusiveFile() { ::close(fd_); }  // closing also drops the lock
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;

    bool ReadAt(std::int32_t offset, unsigned char& byte)
    {
        if (offset < 0) {
            errno = EINVAL;
            return false;
        }
        ssize_t done;
        do
            done = ::pread(fd_, &byte, 1, offset);
        while (done < 0 && errno == EINTR);
        if (done < 0 && errno == EISDIR)
            ThrowOpenError(fileName_);
        return done == 1;
    }
    bool WriteAt(std::int32_t offset, unsigned char byte)
    {
        if (offset < 0) {
            errno = EINVAL;
            return false;
        }
        ssize_t done;
        do
            done = ::pwrite(fd_, &byte, 1, offset);
        while (done < 0 && errno == EINTR);
        return done == 1;
    }

private:
    const QString& fileName_;
    int fd_ = -1;
};

#endif

}  // namespace

int ReadFileByte(std::int32_t Offset, const QString& FileName)
{
    ExclusiveFile file(FileName, false);
    unsigned char byte = 0;
    if (!file.ReadAt(Offset, byte))
        throw EReadError("Stream read error");
    return byte;
}

void WriteFileByte(std::int32_t Offset, const QString& FileName, std::int32_t Value)
{
    if (Value > 255)
        return;
    ExclusiveFile file(FileName, true);
    if (!file.WriteAt(Offset, static_cast<unsigned char>(Value & 0xFF)))
        throw EWriteError("Stream write error");
}
