#include "state/Replace.h"

// POSIX: a state replaced through a new file exchanged with it, or written
// into the same file (see Replace.h). The Windows replacement is
// state/ReplaceWindows.cpp.
#ifndef _WIN32

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "state/StreamErrors.h"

namespace SaveState::Detail {

namespace {

[[noreturn]] void ThrowWriteError()
{
    throw EWriteError("Stream write error");
}

[[noreturn]] void ThrowChanged(const std::filesystem::path& fileName)
{
    throw EChangedMeanwhile("The file " + MessageName(fileName) +
                            " was changed by another program during the save; nothing was written");
}

[[noreturn]] void ThrowReplaced(const std::filesystem::path& fileName)
{
    throw EReplaced("The file " + MessageName(fileName) +
                    " was replaced by another file during the save; nothing was written into either");
}

// A descriptor closed on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the entry `name` of the folder is that file itself (a link to it
// is not).
bool EntryIs(int folder, const std::string& name, const struct stat& file)
{
    struct stat entry;
    return ::fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(entry, file);
}

// Writes count bytes at offset; done: how many of them were written.
bool WriteAllAt(int fd, const std::uint8_t* data, std::size_t count, std::size_t& done)
{
    done = 0;
    while (done < count) {
        const ssize_t wrote = ::pwrite(fd, data + done, count - done, static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Where the held file is: its folder and its name there. Empty when it has
// no name any more.
std::filesystem::path RealName(int fd)
{
    char target[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0)
        return {};
    return std::filesystem::path(std::string(target, static_cast<std::size_t>(length)));
}

// A name for the new file beside the old one, hidden and not yet taken.
int CreateBeside(int folder, const std::string& base, std::string& name)
{
    static const char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[8];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return -1;
        name = "." + base + ".kestrove-";
        for (const unsigned char byte : random)
            name += Letters[byte % (sizeof Letters - 1)];
        const int fd =
            ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Removes the new file by its folder and name, only while the name is still
// that file's.
void RemoveBeside(int folder, const std::string& name, const struct stat& file)
{
    if (EntryIs(folder, name, file))
        ::unlinkat(folder, name.c_str(), 0);
}

// The names of a file's extended attributes; false when they cannot be
// read. A file system without them has none.
bool AttributeNames(int fd, std::vector<std::string>& names)
{
    names.clear();
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        std::vector<char> list(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got < 0 && errno == ERANGE)
            continue;  // grown meanwhile
        if (got < 0)
            return false;
        for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
            names.emplace_back(list.data() + at);
            at += names.back().size() + 1;
        }
        return true;
    }
    return false;
}

// Gives `to` exactly the extended attributes of `from`: the ACLs
// (system.posix_acl_access) among them, and none it inherited from its
// folder's default ACL that `from` lacks.
bool CopyAttributes(int from, int to)
{
    std::vector<std::string> wanted, present;
    if (!AttributeNames(from, wanted) || !AttributeNames(to, present))
        return false;
    std::vector<char> value;
    for (const std::string& name : wanted) {
        const ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
        if (size < 0)
            return false;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(from, name.c_str(), value.data(), value.size());
        if (got < 0 || ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) != 0)
            return false;
    }
    for (const std::string& name : present)
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() && ::fremovexattr(to, name.c_str()) != 0)
            return false;
    return true;
}

// Gives `to` the file flags of `from` (chattr's), as far as a user may set
// them. A file system without flags has none to give.
bool CopyFlags(int from, int to)
{
    int wanted = 0;
    if (::ioctl(from, FS_IOC_GETFLAGS, &wanted) != 0)
        return errno == ENOTTY || errno == ENOTSUP || errno == EINVAL;
    int present = 0;
    if (::ioctl(to, FS_IOC_GETFLAGS, &present) != 0)
        present = 0;
    if (((wanted ^ present) & FS_FL_USER_MODIFIABLE) == 0)
        return true;
    int flags = (present & ~FS_FL_USER_MODIFIABLE) | (wanted & FS_FL_USER_MODIFIABLE);
    return ::ioctl(to, FS_IOC_SETFLAGS, &flags) == 0;
}

// Gives the new file everything the old one has; false when it cannot have
// all of it.
bool CopyEverything(int from, const struct stat& original, int to)
{
    // Owner and group first: a change of owner clears the set-ID bits,
    // which the mode below puts back. Then the flags, which some file
    // systems take only on an empty file; then the attributes; the mode
    // last, which sets an ACL's mask from the group bits, and a file's
    // group bits are its ACL's mask.
    if (::fchown(to, original.st_uid, original.st_gid) != 0 || !CopyFlags(from, to) || !CopyAttributes(from, to) ||
        ::fchmod(to, original.st_mode & 07777) != 0)
        return false;
    struct stat now;
    return ::fstat(to, &now) == 0 && now.st_uid == original.st_uid && now.st_gid == original.st_gid &&
           (now.st_mode & 07777) == (original.st_mode & 07777);
}

// Whether a new file beside the old one can stand in for it: one name only,
// an owner the new file can have, a folder that allows the exchange.
bool NewFileCanStandIn(int folder, const struct stat& original)
{
    if (original.st_nlink != 1)
        return false;
    const uid_t me = ::geteuid();
    if (me != 0 && me != original.st_uid)
        return false;
    int flags = 0;
    if (::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0)
        return false;
    return true;
}

// The new content into the held file itself. A failure part-way, or the
// name found leading to another file afterwards, puts the old bytes back.
void WriteIntoSameFile(int fd, const std::filesystem::path& fileName, const std::vector<std::uint8_t>& old,
                       const std::vector<std::uint8_t>& content)
{
    if (!HoldsExactly(fd, old))
        ThrowChanged(fileName);
    Step(CommandStep::Rewrite);
    std::size_t done = 0;
    bool truncated = false;
    bool ok = WriteAllAt(fd, content.data(), content.size(), done);
    if (ok && content.size() < old.size()) {
        truncated = true;
        ok = ::ftruncate(fd, static_cast<off_t>(content.size())) == 0;
    }
    ok = ok && ::fdatasync(fd) == 0;
    Step(CommandStep::Written);
    const bool replaced = ok && !StillNamedBy(fd, fileName);
    if (ok && !replaced)
        return;

    // Back to the old bytes: those overwritten (all of them after a cut),
    // then the old length.
    Step(CommandStep::Restore);
    std::size_t restoredBytes = 0;
    const std::size_t back = truncated ? old.size() : std::min(done, old.size());
    bool restored = WriteAllAt(fd, old.data(), back, restoredBytes);
    struct stat now;
    if (restored && ::fstat(fd, &now) == 0 && static_cast<std::uintmax_t>(now.st_size) != old.size())
        restored = ::ftruncate(fd, static_cast<off_t>(old.size())) == 0;
    restored = restored && ::fdatasync(fd) == 0;
    if (!restored)
        throw EIncompleteWrite("Stream write error: the file " + MessageName(fileName) + " may be incomplete");
    if (replaced)
        ThrowReplaced(fileName);
    ThrowWriteError();
}

// Takes an exchange back: the file it moved under the hidden name goes back
// under the name, and the new file is removed. Another program may rename
// a file onto the name at any moment meanwhile; such a file is newer than
// the one under the hidden name, so it keeps the name and the older one
// goes, as that rename itself would have removed it had Kestrove not been
// there. Each exchange back is therefore checked by what it brought out:
// the file put under the name last time (nothing happened meanwhile), or a
// newer one, which is then exchanged back in its turn. The new file itself
// counts as newer when it no longer holds the new content: a program that
// writes the state in place opened it by the name after the exchange and
// wrote its own state into it. Nothing is left under the hidden name.
void TakeBack(int folder, const std::string& name, const std::string& base, const struct stat& created, int fresh,
              const std::vector<std::uint8_t>& content, const std::filesystem::path& fileName,
              const std::filesystem::path& realFolder)
{
    // What the name should lead to now: the new file until the first
    // exchange back, then the file brought back each time.
    struct stat atName = created;
    for (int attempt = 0; attempt < 64; ++attempt) {
        struct stat wanted;
        if (::fstatat(folder, name.c_str(), &wanted, AT_SYMLINK_NOFOLLOW) != 0 ||
            ::renameat2(folder, name.c_str(), folder, base.c_str(), RENAME_EXCHANGE) != 0)
            break;
        struct stat out;
        if (::fstatat(folder, name.c_str(), &out, AT_SYMLINK_NOFOLLOW) != 0)
            break;
        const bool rewritten = SameFile(out, created) && !HoldsExactly(fresh, content);
        if (SameFile(out, atName) && !rewritten) {
            // Nothing came onto the name since: what is out is the new file,
            // or an older file a newer one replaced.
            ::unlinkat(folder, name.c_str(), 0);
            return;
        }
        // A newer file came onto the name since the last exchange, or the
        // new file was written by another program: it goes back, and what
        // went under the name instead is the older one.
        atName = wanted;
    }
    throw EIncompleteWrite("Stream write error: the file " + MessageName(fileName) +
                           " may hold Kestrove's values; what was there is " + (realFolder / name).native());
}

}  // namespace

bool HoldsExactly(int fd, const std::vector<std::uint8_t>& bytes)
{
    struct stat status;
    if (::fstat(fd, &status) != 0 || static_cast<std::uintmax_t>(status.st_size) != bytes.size())
        return false;
    std::vector<std::uint8_t> buffer(std::min<std::size_t>(bytes.size(), 1u << 20));
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t got =
            ::pread(fd, buffer.data(), std::min(buffer.size(), bytes.size() - at), static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || std::memcmp(buffer.data(), bytes.data() + at, static_cast<std::size_t>(got)) != 0)
            return false;
        at += static_cast<std::size_t>(got);
    }
    return true;
}

bool StillNamedBy(int fd, const std::filesystem::path& fileName)
{
    struct stat named, held;
    return ::stat(fileName.c_str(), &named) == 0 && ::fstat(fd, &held) == 0 && SameFile(named, held);
}

void ReplaceUnchangedFile(ExclusiveFile& file, const std::filesystem::path& fileName,
                          const std::vector<std::uint8_t>& old, const std::vector<std::uint8_t>& content)
{
    const int held = file.Native();
    struct stat original;
    if (::fstat(held, &original) != 0)
        ThrowWriteError();
    if (!StillNamedBy(held, fileName))
        ThrowReplaced(fileName);

    // The folder the file really is in (a name that is a link stays a
    // link), opened once: every step below is relative to it, whatever
    // happens to its path meanwhile.
    const std::filesystem::path real = RealName(held);
    if (real.empty() || !real.is_absolute())
        ThrowReplaced(fileName);
    const std::string base = real.filename().native();
    const Descriptor folder(::open(real.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0 || !EntryIs(folder.get(), base, original))
        ThrowReplaced(fileName);

    if (!NewFileCanStandIn(folder.get(), original)) {
        WriteIntoSameFile(held, fileName, old, content);
        return;
    }
    std::string name;
    Descriptor fresh(CreateBeside(folder.get(), base, name));
    if (fresh.get() < 0) {
        // No new file here (a full folder, no write permission on it): the
        // same file then.
        WriteIntoSameFile(held, fileName, old, content);
        return;
    }
    struct stat created;
    if (::fstat(fresh.get(), &created) != 0) {
        ::unlinkat(folder.get(), name.c_str(), 0);
        ThrowWriteError();
    }
    // Removed on every way out but success.
    struct Remover {
        int folder;
        const std::string& name;
        const struct stat& created;
        bool keep = false;
        ~Remover()
        {
            if (!keep)
                RemoveBeside(folder, name, created);
        }
    } remover{folder.get(), name, created};

    if (!CopyEverything(held, original, fresh.get())) {
        RemoveBeside(folder.get(), name, created);
        remover.keep = true;
        WriteIntoSameFile(held, fileName, old, content);
        return;
    }
    std::size_t done = 0;
    if (!WriteAllAt(fresh.get(), content.data(), content.size(), done) || ::fsync(fresh.get()) != 0)
        ThrowWriteError();
    // Held before anyone can open it under the name.
    ::flock(fresh.get(), LOCK_EX | LOCK_NB);

    Step(CommandStep::Replace);
    // The last look before the exchange: the file is as it was read, and
    // the name is still its.
    if (!HoldsExactly(held, old))
        ThrowChanged(fileName);
    if (!EntryIs(folder.get(), base, original) || !StillNamedBy(held, fileName))
        ThrowReplaced(fileName);

    Step(CommandStep::Exchange);
    if (::renameat2(folder.get(), name.c_str(), folder.get(), base.c_str(), RENAME_EXCHANGE) == 0) {
        Step(CommandStep::Exchanged);
        // What went out must be the held file, unchanged; otherwise the
        // exchange is taken back.
        const bool ours = EntryIs(folder.get(), name, original);
        const bool unchanged = ours && HoldsExactly(held, old);
        if (!ours || !unchanged) {
            TakeBack(folder.get(), name, base, created, fresh.get(), content, fileName, real.parent_path());
            if (!ours)
                ThrowReplaced(fileName);
            ThrowChanged(fileName);
        }
        remover.keep = true;
        if (EntryIs(folder.get(), name, original))
            ::unlinkat(folder.get(), name.c_str(), 0);
    } else if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
        // A file system without the exchange: a rename right after the
        // checks above.
        if (::renameat(folder.get(), name.c_str(), folder.get(), base.c_str()) != 0)
            ThrowWriteError();
        remover.keep = true;
    } else {
        ThrowWriteError();
    }
    // The folder's entry too, so that the new content survives a crash.
    ::fsync(folder.get());
    file.Adopt(fresh.release());
}

}  // namespace SaveState::Detail

#endif
