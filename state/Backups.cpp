/*
 * Keeps dated copies of state files below the user's data folder, one subfolder for each absolute
 * path. A write stores the content in a temporary file, renames it to a name that starts with the
 * time, and trims that subfolder to the newest copies. It then tries for the store's exclusive
 * lock and, if it gets it, applies the age and size bounds to all subfolders. File access goes
 * through Dir, which has a POSIX and a Windows form with the same interface and refuses links
 * below the data folder. Errors surface as EBackupError, except those met while applying the
 * bounds, which come after the copy exists.
 */
#include "state/Backups.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include "state/ExclusiveFile.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace SaveState::Backups {

namespace {

// Null selects the system clock. It is a plain global without synchronisation, so it has to be set
// before other threads use this code.
Clock clockForTests = nullptr;

std::chrono::system_clock::time_point Now()
{
    return clockForTests ? clockForTests() : std::chrono::system_clock::now();
}

[[noreturn]] void Fail(const std::string& why)
{
    // The text tells the user that no backup was made and that nothing was written to the file, so
    // a caller has to make the copy before it touches the state file itself.
    throw EBackupError("Δεν έγινε αντίγραφο ασφαλείας του αρχείου, και τίποτα δεν γράφτηκε σε αυτό: " + why);
}

[[noreturn]] void FailAt(const fs::path& path, const std::string& why)
{
    Fail(Detail::MessageName(path) + " (" + why + ")");
}

[[noreturn]] void FailToCreate(const fs::path& folder)
{
    Fail("ο φάκελος " + Detail::MessageName(folder) + " δεν δημιουργήθηκε");
}

// What a symbolic link in the store is reported as (POSIX's text for
// O_NOFOLLOW meeting one).
const char* const LinkReason = "Too many levels of symbolic links";

// ---- SHA-256 (FIPS 180-4), for the short hash that names a state's folder.

std::array<std::uint8_t, 32> Sha256(const std::string& text)
{
    static constexpr std::uint32_t K[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const auto rotr = [](std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };

    // The message, a one bit, zeros, and its length in bits (big-endian).
    std::string message = text;
    // Taken from text, not message: the length that closes the padding is that of the unpadded
    // input.
    const std::uint64_t bits = static_cast<std::uint64_t>(text.size()) * 8;
    message += static_cast<char>(0x80);
    // Stopping at 56 leaves exactly the 8 bytes of the length to complete a block. A 3-byte text
    // pads to 56 and ends at 64; a 56-byte text is already at 57 after the one bit, so it runs on
    // to 120 and ends at 128.
    while (message.size() % 64 != 56)
        message += '\0';
    for (int shift = 56; shift >= 0; shift -= 8)
        message += static_cast<char>((bits >> shift) & 0xff);

    for (std::size_t block = 0; block < message.size(); block += 64) {
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i) {
            const auto byte = [&](int j) {
                // Going through unsigned char keeps a byte of 0x80 or more, as in any non-ASCII
                // name, from being sign-extended into the upper bits of the word.
                return static_cast<std::uint32_t>(static_cast<unsigned char>(message[block + 4 * i + j]));
            };
            w[i] = (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
        }
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        // The eighth working value is called k because h is the running state, which must stay
        // unchanged until the round loop is done.
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t t1 = k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
            const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            k = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
        h[5] += f;
        h[6] += g;
        h[7] += k;
    }
    std::array<std::uint8_t, 32> digest{};
    // Each word is written out with its highest byte first, whatever the machine's byte order: i =
    // 5 takes h[1] >> 16.
    for (int i = 0; i < 32; ++i)
        digest[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

// ---- Names.

// The longest name of a folder entry (bytes on Linux; UTF-16 units on
// Windows, never more than the UTF-8 bytes of the same name).
constexpr std::size_t MaxNameBytes = 255;
// Counted in hex digits, so 4 bytes of the digest. Folder names on disk depend on it: with another
// length, existing folders would no longer be found or recognised.
constexpr std::size_t HashLength = 8;
// Has to agree with the format in Stamp and the pattern in KeyOf; KeyOf cuts names at this length.
constexpr std::size_t StampLength = 23;  // yyyy-MM-dd HH.mm.ss.zzz
// A copy's name has to start with a digit, so the leading dot keeps a temporary file from being
// taken for a copy.
const std::string TemporaryPrefix = ".kestrove-";
const std::string TemporarySuffix = ".tmp";

// A name as UTF-8 (the bytes themselves on POSIX) and back.
std::string Utf8(const fs::path& name)
{
    return Detail::MessageName(name);
}

fs::path FromUtf8(const std::string& name)
{
#ifdef _WIN32
    if (name.empty())
        return {};
    // The first call only measures; the second fills a string of that size. Text that cannot be
    // converted gives an empty path.
    const int length = MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), wide.data(), length);
    return fs::path(wide);
#else
    return fs::path(name);
#endif
}

bool IsContinuation(char byte)
{
    // In UTF-8 the second and later bytes of a character have the form 10xxxxxx.
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The first bytes of text that fit in room, cut before a character.
std::string CutAt(const std::string& text, std::size_t room)
{
    if (text.size() <= room)
        return text;
    std::size_t end = room;
    // text[end] is the first byte to be dropped; while it continues a character, the cut moves
    // back to that character's start. For the bytes 61 CE B2 and room 2, end goes from 2 to 1 and
    // only 61 is kept.
    while (end > 0 && IsContinuation(text[end]))
        --end;
    return text.substr(0, end);
}

// The file name within room bytes: a name too long loses the end of its
// stem and keeps its extension (when that is short), so that a copy still
// opens with the emulator it came from.
std::string Shortened(const std::string& name, std::size_t room)
{
    if (name.size() <= room)
        return name;
    constexpr std::size_t LongestKeptExtension = 16;
    const std::size_t dot = name.rfind('.');
    // The extension's length includes its dot, and a dot in first place starts no extension. A
    // 300-byte name ending in .sav with room for 246 keeps up to 242 bytes of its stem plus the 4
    // of the extension.
    if (dot != std::string::npos && dot > 0 && name.size() - dot <= LongestKeptExtension && name.size() - dot < room)
        return CutAt(name.substr(0, dot), room - (name.size() - dot)) + name.substr(dot);
    return CutAt(name, room);
}

std::string Hash(const fs::path& absolute)
{
    static const char Hex[] = "0123456789abcdef";
    // The text of the path is hashed, not the file's identity: a state reached by two different
    // paths has two folders.
    const std::array<std::uint8_t, 32> digest = Sha256(Utf8(absolute));
    std::string hash;
    for (std::size_t i = 0; i < HashLength / 2; ++i) {
        // High half first, so a byte 0x3f adds "3f". Lower-case digits are what IsStateFolderName
        // accepts.
        hash += Hex[digest[i] >> 4];
        hash += Hex[digest[i] & 0xf];
    }
    return hash;
}

// Decides which folders ApplyBound may touch: a name has to end in a space and eight lower-case
// hex digits, as "game.sav 0a1b2c3d" does. The length test comes first because the index after it
// would otherwise wrap below zero.
bool IsStateFolderName(const std::string& name)
{
    if (name.size() <= HashLength || name[name.size() - HashLength - 1] != ' ')
        return false;
    return std::all_of(name.end() - HashLength, name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string StateFolderName(const std::string& fileName, const std::string& hash)
{
    // One byte goes to the space and eight to the hash, which leaves 246 of 255 for the file name.
    return Shortened(fileName, MaxNameBytes - 1 - hash.size()) + " " + hash;
}

// The local time of t as a copy's name starts with it.
std::string Stamp(std::chrono::system_clock::time_point t)
{
    using namespace std::chrono;
    const std::int64_t ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
    std::int64_t seconds = ms / 1000;
    std::int64_t milli = ms % 1000;
    // Division truncates towards zero, so a time before 1970 gives a negative remainder. For ms =
    // -1, seconds 0 and milli -1 become -1 and 999.
    if (milli < 0) {
        milli += 1000;
        --seconds;
    }
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &when);
#else
    localtime_r(&when, &local);
#endif
    char text[64];
    // Fixed-width, zero-padded fields from year to millisecond make text order the same as order
    // in time, which the sorting and the age cutoff rely on. Dots stand between hours, minutes and
    // seconds because Windows allows no colon in a file name.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d.%02d.%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(milli));
    return text;
}

// A copy's place in time: its stamp, then the number of copies taken in
// that same millisecond before it (1 for the first).
struct CopyKey {
    std::string stamp;
    long number = 1;
    // Compares the stamp first and then the number as a number, so copy 10 follows copy 2, which
    // plain name order would reverse.
    auto operator<=>(const CopyKey&) const = default;
};

std::optional<CopyKey> KeyOf(const std::string& name)
{
    static const char Pattern[] = "dddd-dd-dd dd.dd.dd.ddd";
    // Asks for one character more than the stamp, so that name[StampLength] below exists.
    if (name.size() < StampLength + 1)
        return std::nullopt;
    for (std::size_t i = 0; i < StampLength; ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        // In the pattern d stands for any digit; every other character has to match as it is.
        if (Pattern[i] == 'd' ? !digit : name[i] != Pattern[i])
            return std::nullopt;
    }
    CopyKey key{name.substr(0, StampLength), 1};
    std::size_t at = StampLength;
    if (name[at] == '-') {
        const std::size_t digits = name.find_first_not_of("0123456789", at + 1);
        // Rejects a number that nothing follows, a dash without digits, and more than nine digits.
        // Nine digits fit even a 32-bit long, so stol cannot overflow.
        if (digits == std::string::npos || digits == at + 1 || digits - at - 1 > 9)
            return std::nullopt;
        key.number = std::stol(name.substr(at + 1, digits - at - 1));
        at = digits;
    }
    // The separating space is required with or without a number, so a stamp followed directly by
    // other text is no copy.
    if (name[at] != ' ')
        return std::nullopt;
    return key;
}

std::string CopyName(const std::string& stamp, long number, const std::string& fileName)
{
    // The first copy of a millisecond carries no number, and KeyOf reads a missing number as 1.
    // The head takes 24 bytes then and 26 with "-2", which leaves 231 or 229 for the file name.
    const std::string head = number > 1 ? stamp + "-" + std::to_string(number) + " " : stamp + " ";
    return head + Shortened(fileName, MaxNameBytes - head.size());
}

bool IsTemporaryName(const std::string& name)
{
    // Strictly longer than both parts together, so prefix and suffix cannot overlap and something
    // stands between them.
    return name.size() > TemporaryPrefix.size() + TemporarySuffix.size() && name.starts_with(TemporaryPrefix) &&
           name.ends_with(TemporarySuffix);
}

std::string NewTemporaryName()
{
    static const char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static std::random_device device;
    std::string name = TemporaryPrefix;
    // sizeof counts the terminating zero, hence the minus one. The name is only likely to be free;
    // WriteTemporary creates it exclusively and tries another if it is taken.
    for (int i = 0; i < 12; ++i)
        name += Letters[device() % (sizeof Letters - 1)];
    return name + TemporarySuffix;
}

// ---- The file system, every entry reached from an open folder without
// following a link.

enum class Kind { None, File, Folder, Link, Other };

// One listed entry, described without following a link. The size is put to use only for regular
// files.
struct Entry {
    std::string name;
    Kind kind = Kind::None;
    std::uintmax_t size = 0;
};

#ifndef _WIN32

std::string SystemText(int error)
{
    return std::strerror(error);
}

// Owns the descriptor of an open folder and reaches entries relative to it, so renaming a folder
// above does not redirect later calls. path_ serves messages and returned paths, not access.
// Movable but not copyable, because the destructor closes the descriptor.
class Dir {
public:
    Dir(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}
    ~Dir()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // The source is left with -1, so its destructor closes nothing.
    Dir(Dir&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;
    Dir& operator=(Dir&&) = delete;

    const fs::path& Path() const { return path_; }
    fs::path PathOf(const std::string& name) const { return path_ / FromUtf8(name); }

    // A folder the user's system gives (it may be reached through links of
    // the user's own), made when missing.
    static Dir OpenData(const fs::path& data)
    {
        std::error_code error;
        // The result is not checked at once: if the folder can be opened, it does not matter. The
        // error only decides which message is given when opening fails.
        fs::create_directories(data, error);
        const int fd = ::open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            if (error)
                FailToCreate(data);
            FailAt(data, SystemText(errno));
        }
        return Dir(fd, data);
    }

    // The folder name within this one, made (private) when create and
    // missing; never through a link. std::nullopt with errno set when it
    // cannot be opened.
    std::optional<Dir> TryChild(const std::string& name) const
    {
        // O_NOFOLLOW covers just the last part of a path, which is enough because name is a single
        // entry of an open folder.
        const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;
        return Dir(fd, PathOf(name));
    }
    Dir Child(const std::string& name) const
    {
        // Creating first and accepting EEXIST needs no earlier look, so two processes can do this
        // at the same time. What already stands there is judged by TryChild.
        if (::mkdirat(fd_, name.c_str(), 0700) != 0 && errno != EEXIST)
            FailToCreate(PathOf(name));
        std::optional<Dir> child = TryChild(name);
        // Together with O_DIRECTORY, a link can be reported as ENOTDIR, so the entry's kind is
        // looked up to give the real reason.
        if (!child)
            FailAt(PathOf(name), KindOf(name) == Kind::Link ? LinkReason : SystemText(errno));
        // Dir cannot be copied, so it is moved out of the optional.
        return std::move(*child);
    }

    Kind KindOf(const std::string& name) const
    {
        struct stat status;
        // Any failure to look at the entry counts as None, not only a missing one.
        if (::fstatat(fd_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return Kind::None;
        return KindOf(status);
    }

    std::vector<Entry> List() const
    {
        std::vector<Entry> entries;
        // closedir closes the descriptor it was given, so the listing gets one of its own. Opening
        // "." anew also gives it a separate read position, so each listing starts at the
        // beginning.
        const int copy = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (copy < 0)
            FailAt(path_, SystemText(errno));
        DIR* folder = ::fdopendir(copy);
        if (!folder) {
            // Saved before close, which may overwrite errno.
            const int error = errno;
            ::close(copy);
            FailAt(path_, SystemText(error));
        }
        while (const dirent* item = ::readdir(folder)) {
            const std::string name = item->d_name;
            if (name == "." || name == "..")
                continue;
            struct stat status;
            // An entry that disappeared after readdir returned it is left out.
            if (::fstatat(fd_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            entries.push_back({name, KindOf(status), static_cast<std::uintmax_t>(status.st_size)});
        }
        ::closedir(folder);
        return entries;
    }

    // The content of the regular file name (std::nullopt when there is
    // none); a link there is an error.
    std::optional<std::string> ReadText(const std::string& name) const
    {
        // O_NONBLOCK keeps the open from waiting on a FIFO of that name; the fstat below then lets
        // only regular files through.
        const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ELOOP)
                FailAt(PathOf(name), LinkReason);
            return std::nullopt;
        }
        std::string content;
        struct stat status;
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
            char buffer[4096];
            ssize_t got;
            while ((got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
                if (got > 0)
                    content.append(buffer, static_cast<std::size_t>(got));
            ::close(fd);
            // got is 0 only at the end of the file. After a read error the part already read is
            // dropped, so a caller does not mistake it for the whole content.
            if (got == 0)
                return content;
            return std::nullopt;
        }
        ::close(fd);
        return std::nullopt;
    }

    // A new private file of our own in this folder holding data, written
    // and flushed; returns its name. messageName names it in an error.
    std::string WriteTemporary(const std::uint8_t* data, std::size_t size, const fs::path& messageName) const
    {
        std::string name;
        int fd = -1;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            name = NewTemporaryName();
            // O_EXCL makes the call fail when the name is taken. Only that failure leads to
            // another name, up to 100 times; any other ends the loop and is reported.
            fd = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0)
            FailAt(messageName, SystemText(errno));
        std::size_t done = 0;
        int error = 0;
        while (done < size) {
            const ssize_t wrote = ::write(fd, data + done, size - done);
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0) {
                // A write that returns 0 sets no errno, so it is reported as a full disk; without
                // a case for it the loop would not end.
                error = wrote < 0 ? errno : ENOSPC;
                break;
            }
            done += static_cast<std::size_t>(wrote);
        }
        // The data is flushed before the caller renames the file, so the final name does not come
        // to stand for content that has not reached the disk.
        if (error == 0 && ::fsync(fd) != 0)
            error = errno;
        // close can report a late write error too, but the first error is the one kept.
        if (::close(fd) != 0 && error == 0)
            error = errno;
        // A failed write takes its partial file away before it throws.
        if (error != 0) {
            ::unlinkat(fd_, name.c_str(), 0);
            FailAt(messageName, SystemText(error));
        }
        return name;
    }

    // Renames from to to in this folder. Without replace, false when to
    // is taken (then nothing moved).
    bool Move(const std::string& from, const std::string& to, bool replace) const
    {
        if (!replace) {
            if (::renameat2(fd_, from.c_str(), fd_, to.c_str(), RENAME_NOREPLACE) == 0)
                return true;
            if (errno == EEXIST)
                return false;
            // A file system without the flag: the name was seen free just
            // before; only another Kestrove copying the same state in the
            // same millisecond could take it meanwhile.
            if (errno != EINVAL && errno != ENOSYS)
                FailAt(PathOf(to), SystemText(errno));
            if (KindOf(to) != Kind::None)
                return false;
        }
        if (::renameat(fd_, from.c_str(), fd_, to.c_str()) != 0)
            FailAt(PathOf(to), SystemText(errno));
        return true;
    }

    void Flush() const
    {
        // Flushing the folder makes a rename in it lasting. EINVAL means that the file system does
        // not support this for folders and is accepted.
        if (::fsync(fd_) != 0 && errno != EINVAL)
            FailAt(path_, SystemText(errno));
    }

    // The result is ignored here and in RemoveFolder, since an entry that stays is no reason to
    // fail. RemoveFolder works only on an empty folder, which RemoveIfEmpty depends on.
    void Remove(const std::string& name) const { ::unlinkat(fd_, name.c_str(), 0); }
    void RemoveFolder(const std::string& name) const { ::unlinkat(fd_, name.c_str(), AT_REMOVEDIR); }

    // Writers share the store; the bound is applied by one process alone,
    // when no writer is in it (never waiting for one). An unlockable
    // folder leaves the bound for a later write.
    void LockShared() const
    {
        // Only an interrupted wait is repeated. After any other failure the write goes on without
        // the lock.
        while (::flock(fd_, LOCK_SH) != 0 && errno == EINTR) {}
    }
    // Returns at once, with false both when someone else holds the lock and when locking does not
    // work here.
    bool TryLockExclusive() const { return ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }
    void Unlock() const { ::flock(fd_, LOCK_UN); }

private:
    static Kind KindOf(const struct stat& status)
    {
        if (S_ISLNK(status.st_mode))
            return Kind::Link;
        if (S_ISREG(status.st_mode))
            return Kind::File;
        if (S_ISDIR(status.st_mode))
            return Kind::Folder;
        return Kind::Other;
    }

    int fd_;
    fs::path path_;
};

fs::path DataFolder()
{
    // A relative value is passed over here and for HOME, since the store would otherwise move with
    // the working directory.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return fs::path(xdg);
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return fs::path(home) / ".local" / "share";
    Fail("δεν υπάρχει φάκελος δεδομένων");
}

#else  // _WIN32

std::string SystemText(DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide = length > 0 && text ? std::wstring(text, length) : L"error " + std::to_wstring(error);
    if (text)
        LocalFree(text);
    // System messages end in a full stop and a line break, which would look wrong inside the
    // brackets that FailAt puts around the text.
    while (!wide.empty() &&
           (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L'.' || wide.back() == L' '))
        wide.pop_back();
    return Detail::MessageName(fs::path(wide));
}

// The name the system's calls take: long names allowed (\\?\).
std::wstring Api(const fs::path& path)
{
    // The prefix switches off the system's own path handling, so dot parts and forward slashes
    // have to be resolved beforehand.
    std::wstring text = path.lexically_normal().make_preferred().native();
    if (text.starts_with(L"\\\\?\\"))
        return text;
    // A network path needs the UNC form: its two leading backslashes are replaced by the longer
    // prefix.
    if (text.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + text.substr(2);
    return L"\\\\?\\" + text;
}

Kind KindOf(DWORD attributes)
{
    // Tested first, because a link to a folder carries the directory attribute as well and would
    // otherwise pass as a folder.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return Kind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return Kind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return Kind::Other;
    return Kind::File;
}

// Windows has no calls relative to an open folder: each entry is looked at
// by its full name before use, and links (reparse points) are refused.
class Dir {
public:
    explicit Dir(fs::path path) : path_(std::move(path)) {}

    const fs::path& Path() const { return path_; }
    fs::path PathOf(const std::string& name) const { return path_ / FromUtf8(name); }

    static Dir OpenData(const fs::path& data)
    {
        std::error_code error;
        // As on POSIX, a failure here matters only if the folder turns out to be missing.
        fs::create_directories(data, error);
        const DWORD attributes = GetFileAttributesW(Api(data).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            if (error)
                FailToCreate(data);
            FailAt(data, SystemText(GetLastError()));
        }
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
            FailAt(data, SystemText(ERROR_DIRECTORY));
        return Dir(data);
    }

    std::optional<Dir> TryChild(const std::string& name) const
    {
        if (KindOf(name) != Kind::Folder)
            return std::nullopt;
        return Dir(PathOf(name));
    }
    Dir Child(const std::string& name) const
    {
        const fs::path path = PathOf(name);
        // ERROR_ALREADY_EXISTS is also given when a file or a link has the name, so the attributes
        // are checked afterwards in either case.
        if (!CreateDirectoryW(Api(path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            FailToCreate(path);
        const DWORD attributes = GetFileAttributesW(Api(path).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            FailAt(path, SystemText(GetLastError()));
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            FailAt(path, LinkReason);
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
            FailAt(path, SystemText(ERROR_DIRECTORY));
        return Dir(path);
    }

    Kind KindOf(const std::string& name) const
    {
        const DWORD attributes = GetFileAttributesW(Api(PathOf(name)).c_str());
        // Qualified because the member function of the same name hides the free one.
        return attributes == INVALID_FILE_ATTRIBUTES ? Kind::None : Backups::KindOf(attributes);
    }

    std::vector<Entry> List() const
    {
        std::vector<Entry> entries;
        WIN32_FIND_DATAW item;
        const HANDLE find = FindFirstFileW((Api(path_) + L"\\*").c_str(), &item);
        if (find == INVALID_HANDLE_VALUE)
            FailAt(path_, SystemText(GetLastError()));
        do {
            const std::wstring name = item.cFileName;
            if (name == L"." || name == L"..")
                continue;
            // The size comes in two 32-bit halves: high 1 and low 0 make 4 GiB.
            entries.push_back({Utf8(fs::path(name)), Backups::KindOf(item.dwFileAttributes),
                               (static_cast<std::uintmax_t>(item.nFileSizeHigh) << 32) | item.nFileSizeLow});
        } while (FindNextFileW(find, &item));
        FindClose(find);
        return entries;
    }

    std::optional<std::string> ReadText(const std::string& name) const
    {
        const Kind kind = KindOf(name);
        if (kind == Kind::Link)
            FailAt(PathOf(name), LinkReason);
        if (kind != Kind::File)
            return std::nullopt;
        // With this flag a link put there after the check above is opened itself instead of being
        // followed.
        const HANDLE file = CreateFileW(Api(PathOf(name)).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return std::nullopt;
        std::string content;
        char buffer[4096];
        DWORD got = 0;
        bool ok;
        // A successful read of 0 bytes is the end of the file; a failed read discards everything,
        // as on POSIX.
        while ((ok = ::ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got > 0)
            content.append(buffer, got);
        CloseHandle(file);
        if (!ok)
            return std::nullopt;
        return content;
    }

    std::string WriteTemporary(const std::uint8_t* data, std::size_t size, const fs::path& messageName) const
    {
        std::string name;
        HANDLE file = INVALID_HANDLE_VALUE;
        for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
            name = NewTemporaryName();
            // CREATE_NEW refuses a name that is taken, and the share mode 0 keeps others from
            // opening the file while it is written.
            file = CreateFileW(Api(PathOf(name)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
            if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
                break;
        }
        if (file == INVALID_HANDLE_VALUE)
            FailAt(messageName, SystemText(GetLastError()));
        std::size_t done = 0;
        DWORD error = 0;
        while (done < size && error == 0) {
            // WriteFile takes a 32-bit count, so the data goes out in pieces of at most 1 MiB.
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1 << 20));
            DWORD wrote = 0;
            // A failure without an error code still gets a non-zero one, or the loop would go on.
            if (!::WriteFile(file, data + done, chunk, &wrote, nullptr) || wrote == 0)
                error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
            done += wrote;
        }
        if (error == 0 && !FlushFileBuffers(file))
            error = GetLastError();
        CloseHandle(file);
        if (error != 0) {
            DeleteFileW(Api(PathOf(name)).c_str());
            FailAt(messageName, SystemText(error));
        }
        return name;
    }

    bool Move(const std::string& from, const std::string& to, bool replace) const
    {
        if (MoveFileExW(Api(PathOf(from)).c_str(), Api(PathOf(to)).c_str(),
                        MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0)))
            return true;
        const DWORD error = GetLastError();
        // Without replace, a taken name is an answer for the caller, who tries the next number;
        // every other failure throws.
        if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS))
            return false;
        FailAt(PathOf(to), SystemText(error));
    }

    // MOVEFILE_WRITE_THROUGH has flushed the rename.
    void Flush() const {}

    void Remove(const std::string& name) const { DeleteFileW(Api(PathOf(name)).c_str()); }
    void RemoveFolder(const std::string& name) const { RemoveDirectoryW(Api(PathOf(name)).c_str()); }

    // As on POSIX, with a lock file beside the store (a folder cannot be
    // locked here); it is opened, never written, and no link is followed.
    void LockShared() const
    {
        // The handle stays in lock_ until the Dir is destroyed, because TryLockExclusive and
        // Unlock work on it. LockShared therefore has to be called first; without a handle
        // TryLockExclusive returns false and the bound is left for later.
        lock_ = CreateFileW(Api(path_.parent_path() / L"backups.lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (lock_ != INVALID_HANDLE_VALUE)
            Lock(0);
    }
    bool TryLockExclusive() const
    {
        return lock_ != INVALID_HANDLE_VALUE && Lock(LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY);
    }
    void Unlock() const
    {
        OVERLAPPED at{};
        if (lock_ != INVALID_HANDLE_VALUE)
            UnlockFileEx(lock_, 0, 1, 0, &at);
    }

    Dir(Dir&& other) noexcept : path_(std::move(other.path_)), lock_(std::exchange(other.lock_, INVALID_HANDLE_VALUE))
    {
    }
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;
    Dir& operator=(Dir&&) = delete;
    ~Dir()
    {
        if (lock_ != INVALID_HANDLE_VALUE)
            CloseHandle(lock_);
    }

private:
    bool Lock(DWORD flags) const
    {
        // All processes lock the same single byte at offset 0, and Unlock has to name the same
        // range. Flags of 0 ask for a shared lock and wait for it.
        OVERLAPPED at{};
        return LockFileEx(lock_, flags, 0, 1, 0, &at);
    }

    fs::path path_;
    // Mutable because the locking methods are const, like the rest of the interface.
    mutable HANDLE lock_ = INVALID_HANDLE_VALUE;
};

fs::path DataFolder()
{
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    if (local && local[0] != L'\0' && fs::path(local).is_absolute())
        return fs::path(local);
    Fail("δεν υπάρχει φάκελος δεδομένων");
}

#endif

// ---- The bound.

struct Copy {
    std::string name;
    CopyKey key;
    std::uintmax_t size = 0;
};

// The copies of a folder, oldest first (entries that are no regular file
// are no copies).
std::vector<Copy> CopiesIn(const std::vector<Entry>& entries)
{
    std::vector<Copy> copies;
    for (const Entry& entry : entries)
        if (entry.kind == Kind::File)
            if (const std::optional<CopyKey> key = KeyOf(entry.name))
                copies.push_back({entry.name, *key, entry.size});
    // Sorted by key and not by name, so that numbered copies of one millisecond keep their order.
    std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) { return a.key < b.key; });
    return copies;
}

// One state's folder as ApplyBound works on it. Copies are not erased from the list when deleted;
// removed moves forward instead, so the remaining ones are those from index removed on.
struct StateCopies {
    std::string folder;
    std::vector<Copy> copies;  // oldest first
    std::size_t removed = 0;  // of copies, from the front
    bool current = false;
};

// Removes a state's folder once it holds no copy: path.txt, then the
// folder if nothing else is left in it.
void RemoveIfEmpty(const Dir& root, const StateCopies& state)
{
    // The state just written keeps its folder even when its list is used up, since its newest copy
    // was taken out of the list beforehand.
    if (state.current || state.removed < state.copies.size())
        return;
    if (const std::optional<Dir> folder = root.TryChild(state.folder))
        folder->Remove("path.txt");
    root.RemoveFolder(state.folder);
}

// Applies the store's bound; current/kept name the copy just written. Called
// alone in the store: a temporary file is a writer's leftover then.
void ApplyBound(const Dir& root, const std::string& current, const std::string& kept,
                std::chrono::system_clock::time_point now)
{
    std::vector<StateCopies> states;
    for (const Entry& entry : root.List()) {
        if (entry.kind != Kind::Folder || !IsStateFolderName(entry.name))
            continue;
        // A folder that cannot be opened drops out of the whole calculation, its size included.
        const std::optional<Dir> folder = root.TryChild(entry.name);
        if (!folder)
            continue;
        std::vector<Entry> entries;
        try {
            entries = folder->List();
        } catch (const EBackupError&) {
            continue;  // a folder that cannot be read is left as it is
        }
        for (const Entry& inside : entries)
            if (inside.kind == Kind::File && IsTemporaryName(inside.name))
                folder->Remove(inside.name);
        states.push_back({entry.name, CopiesIn(entries), 0, entry.name == current});
    }

    // The copy just written is never a candidate (it counts all the same).
    std::uintmax_t total = 0;
    for (StateCopies& state : states)
        if (state.current)
            std::erase_if(state.copies, [&](const Copy& copy) {
                // Taking the copy out of the list puts it beyond the reach of the deletions below,
                // while its size still goes into total.
                if (copy.name != kept)
                    return false;
                total += copy.size;
                return true;
            });

    // States not written for MaxAge (and folders without copies) go whole.
    const std::string cutoff = Stamp(now - MaxAge);
    for (StateCopies& state : states) {
        // The newest copy decides a state's age: one recent copy keeps all the older ones here.
        // The test for an empty list has to come first, because back() needs an element.
        if (state.current || !(state.copies.empty() || state.copies.back().key.stamp < cutoff))
            continue;
        if (const std::optional<Dir> folder = root.TryChild(state.folder))
            for (const Copy& copy : state.copies)
                folder->Remove(copy.name);
        // Marks the state as used up, so that the sum and the ordering below pass over it.
        state.removed = state.copies.size();
        RemoveIfEmpty(root, state);
    }

    // Then the oldest copies of the states written longest ago, until all
    // fit; the state just written last, its new copy never.
    for (const StateCopies& state : states)
        for (std::size_t i = state.removed; i < state.copies.size(); ++i)
            total += state.copies[i].size;
    if (total <= MaxTotalBytes)
        return;
    // Pointers into states, which must not grow or be reordered from here on.
    std::vector<StateCopies*> order;
    for (StateCopies& state : states)
        if (state.removed < state.copies.size())
            order.push_back(&state);
    // Orders by each state's newest copy, oldest first, with the state just written at the end. If
    // exactly one of the two is current, the other one goes first.
    std::stable_sort(order.begin(), order.end(), [](const StateCopies* a, const StateCopies* b) {
        if (a->current != b->current)
            return b->current;
        return a->copies.back().key < b->copies.back().key;
    });
    for (StateCopies* state : order) {
        if (total <= MaxTotalBytes)
            break;
        const std::optional<Dir> folder = root.TryChild(state->folder);
        if (!folder)
            continue;
        // Deletes from the oldest and stops as soon as the rest fits. With a limit of 100 and a
        // total of 105, copies of 3 and 4 both go and leave 98.
        while (total > MaxTotalBytes && state->removed < state->copies.size()) {
            const Copy& copy = state->copies[state->removed];
            folder->Remove(copy.name);
            total -= copy.size;
            ++state->removed;
        }
        RemoveIfEmpty(root, *state);
    }
}

}  // namespace

// Only composes the path and creates nothing. The parts have to match those that Write opens one
// by one.
fs::path Folder()
{
    return DataFolder() / "kestrove" / "backups";
}

fs::path FolderOf(const fs::path& stateFile)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(stateFile, error);
    if (error)
        FailAt(stateFile, error.message());
    // Built from the same helpers as in Write, so it names the folder Write uses, whether or not
    // that exists yet.
    return Folder() / FromUtf8(StateFolderName(Utf8(absolute.filename()), Hash(absolute)));
}

// Returns the full path of the new copy. When it throws, the state's earlier copies are untouched
// unless the new one was already in place.
fs::path Write(const fs::path& stateFile, const std::vector<std::uint8_t>& content)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(stateFile, error);
    if (error)
        FailAt(stateFile, error.message());
    const std::string fileName = Utf8(absolute.filename());
    const std::string folderName = StateFolderName(fileName, Hash(absolute));

    const Dir data = Dir::OpenData(DataFolder());
    const Dir root = data.Child("kestrove").Child("backups");
    // Taken before the state's folder is made: a process applying the bound in the meantime could
    // delete that folder while it is still empty, or the temporary file being written.
    root.LockShared();
    std::string copyName;
    {
        // Releases the shared lock on every way out of this block, exceptions included, and so
        // before the exclusive lock is tried below.
        struct Unlock {
            const Dir& root;
            ~Unlock() { root.Unlock(); }
        } unlock{root};
        const Dir folder = root.Child(folderName);

        // Nothing of the state's folder is followed or written through a
        // link: one there is an error before anything is written.
        const std::vector<Entry> entries = folder.List();
        for (const Entry& entry : entries)
            if (entry.kind == Kind::Link)
                FailAt(folder.PathOf(entry.name), LinkReason);

        // The folder's name holds only the file name and a hash, so path.txt records which file
        // the copies belong to.
        const std::string path = Utf8(absolute) + "\n";
        // A missing or unreadable file gives an empty optional, which differs from any string, so
        // it is written in that case too; an unchanged one is left alone.
        if (folder.ReadText("path.txt") != path) {
            const std::string written = folder.WriteTemporary(reinterpret_cast<const std::uint8_t*>(path.data()),
                                                              path.size(), folder.PathOf("path.txt"));
            try {
                folder.Move(written, "path.txt", true);
            } catch (...) {
                folder.Remove(written);
                throw;
            }
        }

        // Names that sort by time; copies of the same millisecond are
        // numbered after the last one there.
        const std::string stamp = Stamp(Now());
        // With copies 1 and 2 of this stamp already there, the search starts at 3, even if an
        // earlier number has become free.
        long first = 1;
        for (const Copy& copy : CopiesIn(entries))
            if (copy.key.stamp == stamp)
                first = std::max(first, copy.key.number + 1);
        // Written in the same folder, so that the rename stays within one file system and a copy's
        // name appears only once its content is complete.
        const std::string written =
            folder.WriteTemporary(content.data(), content.size(), folder.PathOf(CopyName(stamp, 1, fileName)));
        try {
            for (long number = first;; ++number) {
                // Gives up after 1001 taken names, first to first + 1000, instead of searching
                // without end.
                if (number > first + 1000)
                    FailAt(folder.PathOf(CopyName(stamp, number, fileName)), "File exists");
                copyName = CopyName(stamp, number, fileName);
                // Another process may take the name after the listing or after this look; Move
                // then returns false and the next number is tried.
                if (folder.KindOf(copyName) == Kind::None && folder.Move(written, copyName, false))
                    break;
            }
            folder.Flush();
        } catch (...) {
            folder.Remove(written);
            throw;
        }

        // The newest KeptBackups, this one always among them.
        std::vector<Copy> copies = CopiesIn(folder.List());
        // Taken out by name, because after the clock was set back the new copy may sort as the
        // oldest and would be deleted.
        std::erase_if(copies, [&](const Copy& copy) { return copy.name == copyName; });
        // Leaves KeptBackups - 1 older copies beside the new one: with a limit of 5 and 7 others,
        // i runs from 0 to 2 and 4 remain. Written as a sum because a subtraction would wrap below
        // zero when there are few copies.
        for (std::size_t i = 0; i + KeptBackups <= copies.size(); ++i)
            folder.Remove(copies[i].name);
    }
    // The copy is made: a bound that cannot be applied now is applied by a
    // later write.
    try {
        // Does not wait: while another process is writing, the bound is skipped and the copy is
        // returned all the same.
        if (root.TryLockExclusive()) {
            struct Unlock {
                const Dir& root;
                ~Unlock() { root.Unlock(); }
            } unlock{root};
            ApplyBound(root, folderName, copyName, Now());
        }
    } catch (const EBackupError&) {
    }
    return root.PathOf(folderName) / FromUtf8(copyName);
}

// Passing nullptr brings the system clock back.
void SetClockForTests(Clock clock)
{
    clockForTests = clock;
}

}  // namespace SaveState::Backups
