/*
 * Makes a throwaway folder with a synthetic save state in it and reports how the file on disk
 * differs from what was first written. The content is composed in memory, kept as the original and
 * written out once; later queries open the file again, so they see what another program or the
 * code under test did to it. The folder object owns the cleanup, and the file goes with it.
 */
#include "tests/support/StateFile.h"

#include "tests/support/GameLike.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace {

// The name for a message, as UTF-8.
std::string Describe(const std::filesystem::path& path)
{
    // u8string() gives char8_t characters, which do not convert to std::string, so they are copied
    // one by one.
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

}  // namespace

TemporaryFolder::TemporaryFolder()
{
    // create_directory reports whether it made the folder, so two processes
    // never share one.
    std::random_device seed;
    // Two draws are joined into one 64-bit seed, the first in the upper half.
    std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path folder = base / ("kestrove-test-" + std::to_string(random()));
        // A name already taken and a real failure both come back as false, so either leads to
        // another random name; only after 100 tries does the constructor throw.
        std::error_code error;
        if (std::filesystem::create_directory(folder, error)) {
            path_ = folder;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder under " + Describe(base));
}

TemporaryFolder::~TemporaryFolder()
{
    if (keep_)
        return;
    std::error_code ignored;
    // The folder comes first: without read and search rights on it, its entries could be neither
    // listed nor removed.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    // Links are skipped because permissions() follows them and would change a target outside the
    // folder. Only the top level is treated, not entries of subfolders.
    for (const auto& entry : std::filesystem::directory_iterator(path_, ignored))
        if (!entry.is_symlink(ignored))
            std::filesystem::permissions(entry.path(),
                                         entry.is_directory(ignored)
                                             ? std::filesystem::perms::owner_all
                                             : std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string StateFile::Content(const std::map<std::int32_t, unsigned char>& fields)
{
    // The header takes 28 bytes, so the filler starts at i = 28 with (28 * 7 + 3) & 0xFF = 199,
    // and each next byte is 7 higher, modulo 256.
    std::string content = "ZSNES Save State File V143";
    content += '\x1A';
    content += '\x8F';
    content.reserve(Size);
    // Filler that differs from byte to byte, so a write at a wrong place shows.
    for (std::int32_t i = static_cast<std::int32_t>(content.size()); i < Size; ++i)
        content += static_cast<char>((i * 7 + 3) & 0xFF);
    // The work RAM (at 0xC13) looks like the game's, so that the editor
    // writes without asking.
    MakeGameLike(content, 0xC13);
    // Applied last, so a chosen byte wins over both the filler and the game-like RAM. A negative
    // offset turns into a huge index and makes at() throw.
    for (const auto& [offset, value] : fields)
        content.at(static_cast<std::size_t>(offset)) = static_cast<char>(value);
    return content;
}

// name should be relative: joining an absolute path would drop the temporary folder. If the write
// fails, folder_ is already complete and its destructor removes the folder.
StateFile::StateFile(const std::map<std::int32_t, unsigned char>& fields, const std::filesystem::path& name)
    : path_(folder_.path() / name), original_(Content(fields))
{
    Write(path_, original_);
}

StateFile::~StateFile() = default;

const std::filesystem::path& StateFile::path() const
{
    return path_;
}

const std::filesystem::path& StateFile::folder() const
{
    return folder_.path();
}

std::string StateFile::bytes() const
{
    try {
        return Read(path_);
    } catch (const std::runtime_error&) {
        return {};
    }
}

unsigned char StateFile::at(std::int32_t offset) const
{
    std::ifstream file(path_, std::ios::binary);
    char byte = 0;
    // Seeking past the end can succeed, so it is get() that detects a missing byte. A file that
    // did not open fails at seekg and ends in the same exception.
    if (offset < 0 || !file.seekg(offset) || !file.get(byte))
        throw std::out_of_range("no byte at offset " + std::to_string(offset) + " of " + Describe(path_));
    return static_cast<unsigned char>(byte);
}

const std::string& StateFile::original() const
{
    return original_;
}

std::map<std::int32_t, unsigned char> StateFile::changes() const
{
    const std::string now = bytes();
    std::map<std::int32_t, unsigned char> changed;
    // Runs over the bytes there now: lives changed from 5 to 9 give {6609, 9}, and one byte
    // appended to a fresh state appears under 281600. Offsets lost by shortening, or by a file
    // that cannot be read, have no entry.
    for (std::size_t i = 0; i < now.size(); ++i)
        if (i >= original_.size() || now[i] != original_[i])
            changed[static_cast<std::int32_t>(i)] = static_cast<unsigned char>(now[i]);
    return changed;
}

void StateFile::Write(const std::filesystem::path& path, const std::string& content)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    // The flush pushes buffered bytes out here, where a failure can still be reported; the
    // stream's destructor would swallow it.
    if (!file || !file.write(content.data(), static_cast<std::streamsize>(content.size())) || !file.flush())
        throw std::runtime_error("cannot write the test file " + Describe(path));
}

std::string StateFile::Read(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read the test file " + Describe(path));
    // The braces keep this from being parsed as a function declaration.
    std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad())
        throw std::runtime_error("cannot read the test file " + Describe(path));
    return content;
}
