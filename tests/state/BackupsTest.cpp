// The backups of states (state/Backups): real files in a temporary data
// folder, the clock fixed where a name depends on it (TZ=UTC).

#include "state/Backups.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/StateFile.h"

#ifdef _WIN32
// The Windows runtime names this function with an underscore; with the macro the fixture can call
// tzset on both platforms.
#define tzset _tzset
#endif

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/FileSizeLimit.h"
#endif

namespace fs = std::filesystem;
using SaveState::EBackupError;
namespace Backups = SaveState::Backups;

namespace {

// The beginning of the EBackupError messages checked here. Tests append the reason and compare the
// text, so a change of wording in the store has to be made here too.
const std::string Refused = "Δεν έγινε αντίγραφο ασφαλείας του αρχείου, και τίποτα δεν γράφτηκε σε αυτό: ";

// A path built from char8_t is read as UTF-8 on every platform, whereas plain char on Windows
// would go through the system's code page and spoil the Greek names.
fs::path U8(const std::string& text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

// The way back from U8, so that names are compared as UTF-8 bytes whatever the platform's own path
// encoding is.
std::string Utf8(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::vector<std::uint8_t> Bytes(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Without a value the variable is removed. On Windows an empty value removes it as well; elsewhere
// an empty variable still exists, and the cases for a missing data folder try both.
void SetVariable(const char* name, const std::optional<std::string>& value)
{
#ifdef _WIN32
    _putenv_s(name, value ? value->c_str() : "");
#else
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
#endif
}

std::optional<std::string> Variable(const char* name)
{
    // The text is copied at once, because a later change of the environment may invalidate the
    // pointer getenv returns. nullopt keeps "not set" apart from "set but empty", so that TearDown
    // can restore either.
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// The variable that names the data folder.
#ifdef _WIN32
const char* const DataVariable = "LOCALAPPDATA";
#else
const char* const DataVariable = "XDG_DATA_HOME";
#endif

// 2026-06-15 12:00:00.000 UTC, and a clock standing still there (or later
// by `later` milliseconds).
constexpr std::int64_t Noon = 1781524800;
std::int64_t later = 0;
std::chrono::system_clock::time_point FixedNow()
{
    return std::chrono::system_clock::time_point(std::chrono::seconds(Noon) + std::chrono::milliseconds(later));
}

// Every entry below folder, by its path from there ('/' between names); a
// folder's own entry ends with '/'.
std::set<std::string> Tree(const fs::path& folder)
{
    // The error code makes a folder that does not exist give an empty set instead of an exception.
    // Links to folders are listed but not entered, which is the iterator's default.
    std::set<std::string> entries;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        std::string name = Utf8(it->path().lexically_relative(folder).generic_u8string());
        // is_directory looks through a link, so links are ruled out separately. A linked folder
        // therefore appears without the final '/', and the expected sets can tell it from a real
        // one.
        if (it->is_directory() && !it->is_symlink())
            name += '/';
        entries.insert(name);
    }
    return entries;
}

// Points the store at a data folder inside a temporary home and stops the clock, so that names and
// ages are known in advance. A test usually plants old entries, calls Backups::Write for the state
// and compares tree() with the complete set of entries it expects, so leftovers fail a test just
// as missing files do.
class BackupsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // HOME is saved too, though SetUp leaves it alone, because the first test changes it.
        for (const char* name : {DataVariable, "HOME", "TZ"})
            saved[name] = Variable(name);
        SetVariable(DataVariable, Utf8(data()));
        SetVariable("TZ", "UTC");
        // The C runtime takes over a changed TZ for certain only when tzset is called, so this has
        // to follow the line above.
        tzset();
        later = 0;
        Backups::SetClockForTests(FixedNow);
    }
    void TearDown() override
    {
        Backups::SetClockForTests(nullptr);
        // Variables that were not set before are removed again. tzset comes after the loop so that
        // it sees the old TZ.
        for (const auto& [name, value] : saved)
            SetVariable(name.c_str(), value);
        tzset();
    }

    // The folder is only named here, not created; it comes into being with the first planted file
    // or the first backup.
    fs::path data() const { return home.path() / "data"; }
    fs::path root() const { return data() / "kestrove" / "backups"; }
    // A state's folder by its path from the root ("@" stands for the
    // folder of the test's state).
    fs::path below(const std::string& path) const
    {
        // The folder's name contains a hash of the state's full path, which lies in a temporary
        // folder, so the tests cannot write it out and use "@" instead: "@/path.txt" becomes
        // path.txt in the folder FolderOf names.
        if (path == "@")
            return Backups::FolderOf(state.path());
        if (path.starts_with("@/"))
            return Backups::FolderOf(state.path()) / U8(path.substr(2));
        return root() / U8(path);
    }
    std::set<std::string> tree() const
    {
        // The reverse of below: the state's own folder is written as "@", so expected sets can be
        // literal. Other folders keep their full names, as "other.zst 00000000/" does.
        std::set<std::string> entries;
        const std::string mine = Utf8(Backups::FolderOf(state.path()).filename());
        for (std::string entry : Tree(root())) {
            if (entry.starts_with(mine))
                entry = "@" + entry.substr(mine.size());
            entries.insert(entry);
        }
        return entries;
    }
    void plant(const std::string& path, const std::string& content = "old")
    {
        // The parents are made as needed, so a single call can set up a state's folder and a file
        // in it. Tests that depend on a link must create it before anything is planted underneath.
        fs::create_directories(below(path).parent_path());
        StateFile::Write(below(path), content);
    }

    TemporaryFolder home;
    StateFile state;
    // Values from before the test, with nullopt for a variable that was not set.
    std::map<std::string, std::optional<std::string>> saved;
};

}  // namespace

// Where the store is, and the folder of a state: its name and the first 8
// hex digits of the SHA-256 of its full path.
TEST_F(BackupsTest, FindsTheStoreAndNamesAStatesFolder)
{
    EXPECT_EQ(Backups::Folder(), data() / "kestrove" / "backups");
    struct Case {
        const char* state;
        const char* folder;
    };
    // The hashes are written out, not computed, so a change in how they are made fails here; such
    // a change would leave existing folders unmatched by their states. Two states with the same
    // name in different folders get different hashes, 651177a2 and f598df01, and so do not share a
    // folder. None of these paths needs to exist, since only the names are worked out.
    const Case cases[] = {
#ifdef _WIN32
        {"C:\\saves\\smw.state1", "smw.state1 c8735f56"},
#else
        {"/saves/smw.state1", "smw.state1 651177a2"},
        {"/saves/other/smw.state1", "smw.state1 f598df01"},
        {"/saves/Μάριο και Λουίτζι.zst", "Μάριο και Λουίτζι.zst 45ae7f11"},
#endif
    };
    for (const Case& c : cases)
        EXPECT_EQ(Backups::FolderOf(U8(c.state)), root() / U8(c.folder)) << c.state;

#ifndef _WIN32
    // Without XDG_DATA_HOME (or with one that is not absolute) the home's
    // ~/.local/share; without either, no store.
    struct Home {
        std::optional<std::string> xdg, home;
        const char* folder;  // nullptr: EBackupError
    };
    // A relative XDG_DATA_HOME counts as if it were not set, and so do empty values: the last row
    // must fail just like the one before it. With an absolute XDG_DATA_HOME the home is not
    // needed.
    const Home homes[] = {
        {std::nullopt, "/home/someone", "/home/someone/.local/share/kestrove/backups"},
        {"relative/data", "/home/someone", "/home/someone/.local/share/kestrove/backups"},
        {"/data", std::nullopt, "/data/kestrove/backups"},
        {std::nullopt, std::nullopt, nullptr},
        {"", "", nullptr},
    };
    for (const Home& h : homes) {
        // These changes stay in place until TearDown puts the saved values back.
        SetVariable("XDG_DATA_HOME", h.xdg);
        SetVariable("HOME", h.home);
        if (h.folder) {
            EXPECT_EQ(Backups::Folder(), fs::path(h.folder)) << h.folder;
        } else {
            // Folder must throw here. If it returns, ADD_FAILURE records that; if it throws, the
            // whole message is compared.
            try {
                Backups::Folder();
                ADD_FAILURE() << "no data folder, yet a store";
            } catch (const EBackupError& e) {
                EXPECT_EQ(e.what(), Refused + "δεν υπάρχει φάκελος δεδομένων");
            }
        }
    }
#endif
}

TEST_F(BackupsTest, WritesACompleteCopyAndNamesTheState)
{
    const std::string content = StateFile::Content();
    const fs::path copy = Backups::Write(state.path(), Bytes(content));
    // The name is the time down to the millisecond, then the state's file name. The time uses dots
    // because Windows allows no colon in file names.
    EXPECT_EQ(copy, Backups::FolderOf(state.path()) / "2026-06-15 12.00.00.000 mario.zst");
    EXPECT_EQ(StateFile::Read(copy), content);
    EXPECT_EQ(StateFile::Read(below("@/path.txt")), Utf8(fs::absolute(state.path())) + "\n");
    // The complete listing also shows that no temporary file was left beside the copy.
    EXPECT_EQ(tree(), (std::set<std::string>{"@/", "@/path.txt", "@/2026-06-15 12.00.00.000 mario.zst"}));
    // The state itself must not be touched by its backup.
    EXPECT_EQ(state.bytes(), state.original());
#ifndef _WIN32
    // Private to the user.
    struct stat status;
    ASSERT_EQ(::stat(copy.c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions: the copy can be read and
    // written by its owner alone, and the folder below can be entered by its owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(copy.parent_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
#endif
}

// The newest KeptBackups of a state by time, copies of one millisecond
// numbered in order; the copy just written always among them.
TEST_F(BackupsTest, KeepsTheNewestTenOfAState)
{
    struct Case {
        const char* name;
        std::vector<std::string> planted;
        int writes;
        std::set<std::string> kept;
    };
    // Twelve writes in one millisecond give a name without a number and then -2 to -12; the newest
    // ten are -3 to -12, which holds only if the numbers are compared as numbers, as text would
    // sort -10 before -3. Eleven older copies and a new one make twelve, so those of June 1 and 2
    // go. In the last case the new copy has the earliest date of eleven and would be the one to
    // go, but it stays and 2027-01-01 goes instead.
    const Case cases[] = {
        {"twelve in one millisecond",
         {},
         12,
         {"2026-06-15 12.00.00.000-3 mario.zst", "2026-06-15 12.00.00.000-4 mario.zst",
          "2026-06-15 12.00.00.000-5 mario.zst", "2026-06-15 12.00.00.000-6 mario.zst",
          "2026-06-15 12.00.00.000-7 mario.zst", "2026-06-15 12.00.00.000-8 mario.zst",
          "2026-06-15 12.00.00.000-9 mario.zst", "2026-06-15 12.00.00.000-10 mario.zst",
          "2026-06-15 12.00.00.000-11 mario.zst", "2026-06-15 12.00.00.000-12 mario.zst"}},
        {"eleven older ones",
         {"2026-06-01 10.00.00.000 mario.zst", "2026-06-02 10.00.00.000 mario.zst", "2026-06-03 10.00.00.000 mario.zst",
          "2026-06-04 10.00.00.000 mario.zst", "2026-06-05 10.00.00.000 mario.zst", "2026-06-06 10.00.00.000 mario.zst",
          "2026-06-07 10.00.00.000 mario.zst", "2026-06-08 10.00.00.000 mario.zst", "2026-06-09 10.00.00.000 mario.zst",
          "2026-06-10 10.00.00.000 mario.zst", "2026-06-11 10.00.00.000-2 mario.zst"},
         1,
         {"2026-06-03 10.00.00.000 mario.zst", "2026-06-04 10.00.00.000 mario.zst", "2026-06-05 10.00.00.000 mario.zst",
          "2026-06-06 10.00.00.000 mario.zst", "2026-06-07 10.00.00.000 mario.zst", "2026-06-08 10.00.00.000 mario.zst",
          "2026-06-09 10.00.00.000 mario.zst", "2026-06-10 10.00.00.000 mario.zst",
          "2026-06-11 10.00.00.000-2 mario.zst", "2026-06-15 12.00.00.000 mario.zst"}},
        {"ten from a clock set later",
         {"2027-01-01 10.00.00.000 mario.zst", "2027-01-02 10.00.00.000 mario.zst", "2027-01-03 10.00.00.000 mario.zst",
          "2027-01-04 10.00.00.000 mario.zst", "2027-01-05 10.00.00.000 mario.zst", "2027-01-06 10.00.00.000 mario.zst",
          "2027-01-07 10.00.00.000 mario.zst", "2027-01-08 10.00.00.000 mario.zst", "2027-01-09 10.00.00.000 mario.zst",
          "2027-01-10 10.00.00.000 mario.zst"},
         1,
         {"2027-01-02 10.00.00.000 mario.zst", "2027-01-03 10.00.00.000 mario.zst", "2027-01-04 10.00.00.000 mario.zst",
          "2027-01-05 10.00.00.000 mario.zst", "2027-01-06 10.00.00.000 mario.zst", "2027-01-07 10.00.00.000 mario.zst",
          "2027-01-08 10.00.00.000 mario.zst", "2027-01-09 10.00.00.000 mario.zst", "2027-01-10 10.00.00.000 mario.zst",
          "2026-06-15 12.00.00.000 mario.zst"}},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty store, so copies left by the one before do not count
        // towards its ten.
        fs::remove_all(root());
        for (const std::string& name : c.planted)
            plant("@/" + name);
        // Another state's copies and files that are no copies stay.
        plant("other.zst 00000000/2026-06-01 10.00.00.000 other.zst");
        // It lies in the state's own folder but is not named like a copy, so it must neither be
        // counted nor removed.
        plant("@/notes.txt");
        std::string last;
        for (int i = 1; i <= c.writes; ++i) {
            const fs::path copy = Backups::Write(state.path(), Bytes("copy " + std::to_string(i)));
            // Read right after the write, since a later write in this loop may remove the copy
            // again.
            EXPECT_EQ(StateFile::Read(copy), "copy " + std::to_string(i)) << c.name;
            last = Utf8(copy.filename());
        }
        std::set<std::string> expected{"@/", "@/path.txt", "@/notes.txt", "other.zst 00000000/",
                                       "other.zst 00000000/2026-06-01 10.00.00.000 other.zst"};
        for (const std::string& name : c.kept)
            expected.insert("@/" + name);
        EXPECT_EQ(tree(), expected) << c.name;
        // Checks the case itself: the last copy written has to be in its list of survivors.
        EXPECT_TRUE(c.kept.contains(last)) << c.name << ": " << last;
    }
}

// A state whose name is as long as a file system takes: the name part of
// the folder and of the copy is shortened at a character boundary (keeping
// a short extension), and the copy is readable.
TEST_F(BackupsTest, BacksUpAStateWithTheLongestName)
{
    // Each α takes two bytes in UTF-8, so this name has 250 bytes, within the 255 a file name may
    // have on common file systems.
    std::string alphas;
    for (int i = 0; i < 125; ++i)
        alphas += "α";
    // The number in each name says how many α the string ends up with; the loop stops adding to
    // the shorter ones along the way.
    std::string a122, a112, a115, a119, a123;
    for (int i = 0; i < 123; ++i) {
        if (i < 112)
            a112 += "α";
        if (i < 115)
            a115 += "α";
        if (i < 119)
            a119 += "α";
        if (i < 122)
            a122 += "α";
        a123 += "α";
    }
    struct Case {
        std::string name;
        std::string folderPart;
        std::string copy;
    };
    const Case cases[] = {
        {alphas, a123, "2026-06-15 12.00.00.000 " + a115},
        {a122 + ".state1", a119 + ".state1", "2026-06-15 12.00.00.000 " + a112 + ".state1"},
        {std::string(255, 'x'), std::string(246, 'x'), "2026-06-15 12.00.00.000 " + std::string(231, 'x')},
    };
    for (const Case& c : cases) {
        const fs::path path = state.folder() / U8(c.name);
        StateFile::Write(path, "state " + c.name);
        const fs::path copy = Backups::Write(path, Bytes("state " + c.name));
        const std::string folder = Utf8(copy.parent_path().filename());
        // The last 9 bytes are the space and the eight digits of the hash; what is left is the
        // shortened name.
        EXPECT_EQ(folder.substr(0, folder.size() - 9), c.folderPart);
        EXPECT_EQ(folder.size(), c.folderPart.size() + 9);
        EXPECT_EQ(Utf8(copy.filename()), c.copy);
        EXPECT_EQ(StateFile::Read(copy), "state " + c.name);
        EXPECT_EQ(copy.parent_path(), Backups::FolderOf(path));
        // path.txt holds the full path, so a shortened folder name can still be traced to its
        // state.
        EXPECT_EQ(StateFile::Read(copy.parent_path() / "path.txt"), Utf8(path) + "\n");
        // A second copy in the same millisecond has the longer "-2" head.
        const fs::path second = Backups::Write(path, Bytes("second"));
        // The "-2" takes two more bytes from the name, so a length worked out for the first copy
        // would give 257 bytes here for the names that filled all 255.
        EXPECT_LE(Utf8(second.filename()).size(), 255u);
        EXPECT_EQ(StateFile::Read(second), "second");
    }
}

// The store's bound: a state not written for 90 days goes whole; while all
// copies are larger than 256 MiB the oldest copies of the states written
// longest ago go first; the copy just written stays. (Large copies are
// sparse files.)
TEST_F(BackupsTest, BoundsTheStore)
{
    // The second case plants 100 + 100 + 10 + 40 + 20 = 270 MiB, and removing one copy of 100 is
    // enough. The third plants 540: dropping a.zst leaves 440, dropping b.zst leaves 400, and only
    // the state's own older copy brings it to 200, below 256.
    constexpr std::uintmax_t MiB = 1024 * 1024;
    struct Planted {
        std::string path;
        // The length the file is given with resize_file, not bytes actually written.
        std::uintmax_t size;
    };
    struct Case {
        const char* name;
        std::vector<Planted> planted;
        std::set<std::string> left;  // besides the new copy and path.txt
    };
    // Ninety days before the fixed noon is 2026-03-17 12:00:00.000. stale.zst was last written a
    // millisecond earlier and goes; fresh.zst, written exactly then, stays with even its January
    // copy, as the newest copy decides, but loses its temporary file. A folder without copies
    // goes. "mine" stays because its name does not end in a hash, and the state's own copy of 2020
    // stays because the state is being written now. In the second case b.zst holds the oldest copy
    // of all, yet a.zst pays first, having been written longer ago.
    const Case cases[] = {
        {"age",
         {{"stale.zst 11111111/path.txt", 10},
          {"stale.zst 11111111/2026-01-10 10.00.00.000 stale.zst", 10},
          {"stale.zst 11111111/2026-03-17 11.59.59.999 stale.zst", 10},
          {"fresh.zst 22222222/path.txt", 10},
          {"fresh.zst 22222222/2026-01-10 10.00.00.000 fresh.zst", 10},
          {"fresh.zst 22222222/2026-03-17 12.00.00.000 fresh.zst", 10},
          {"fresh.zst 22222222/.kestrove-abcdefghijkl.tmp", 10},
          {"copyless.zst 33333333/path.txt", 10},
          {"mine/2020-01-01 10.00.00.000 mine.zst", 10},
          {"@/2020-01-01 10.00.00.000 mario.zst", 10}},
         {"fresh.zst 22222222/", "fresh.zst 22222222/path.txt", "fresh.zst 22222222/2026-01-10 10.00.00.000 fresh.zst",
          "fresh.zst 22222222/2026-03-17 12.00.00.000 fresh.zst", "mine/", "mine/2020-01-01 10.00.00.000 mine.zst",
          "@/2020-01-01 10.00.00.000 mario.zst"}},
        {"size: the oldest copy of the state written longest ago",
         {{"a.zst aaaaaaaa/path.txt", 10},
          {"a.zst aaaaaaaa/2026-06-01 10.00.00.000 a.zst", 100 * MiB},
          {"a.zst aaaaaaaa/2026-06-02 10.00.00.000 a.zst", 100 * MiB},
          {"b.zst bbbbbbbb/2026-05-01 10.00.00.000 b.zst", 10 * MiB},
          {"b.zst bbbbbbbb/2026-06-10 10.00.00.000 b.zst", 40 * MiB},
          {"@/2026-06-12 10.00.00.000 mario.zst", 20 * MiB}},
         {"a.zst aaaaaaaa/", "a.zst aaaaaaaa/path.txt", "a.zst aaaaaaaa/2026-06-02 10.00.00.000 a.zst",
          "b.zst bbbbbbbb/", "b.zst bbbbbbbb/2026-05-01 10.00.00.000 b.zst",
          "b.zst bbbbbbbb/2026-06-10 10.00.00.000 b.zst", "@/2026-06-12 10.00.00.000 mario.zst"}},
        {"size: every other state, then the state's older copies",
         {{"a.zst aaaaaaaa/path.txt", 10},
          {"a.zst aaaaaaaa/2026-06-01 10.00.00.000 a.zst", 100 * MiB},
          {"b.zst bbbbbbbb/2026-06-10 10.00.00.000 b.zst", 40 * MiB},
          {"@/2026-06-11 10.00.00.000 mario.zst", 200 * MiB},
          {"@/2026-06-12 10.00.00.000 mario.zst", 200 * MiB}},
         {"@/2026-06-12 10.00.00.000 mario.zst"}},
        {"size: the new copy stays, though a clock set later named others newer",
         {{"@/2027-01-01 10.00.00.000 mario.zst", 300 * MiB}},
         {}},
    };
    for (const Case& c : cases) {
        fs::remove_all(root());
        for (const Planted& p : c.planted) {
            // Written empty and then stretched, so that hundreds of MiB cost almost no disk space
            // or time where the file system supports sparse files.
            plant(p.path, "");
            fs::resize_file(below(p.path), p.size);
        }
        const fs::path copy = Backups::Write(state.path(), Bytes("the new copy"));
        std::set<std::string> expected = c.left;
        // These three entries are in the store after each case, whatever the bound removed.
        expected.insert({"@/", "@/path.txt", "@/2026-06-15 12.00.00.000 mario.zst"});
        EXPECT_EQ(tree(), expected) << c.name;
        EXPECT_EQ(StateFile::Read(copy), "the new copy") << c.name;
    }
}

#ifndef _WIN32

// Nothing in the store is followed through a link: a link on the way to a
// copy is an error, its target is left as it was, and nothing is written
// outside the store.
TEST_F(BackupsTest, RefusesLinksInTheStore)
{
    struct Case {
        const char* name;
        const char* link;  // below the data folder; "@" the state's folder
        const char* target;  // "state", "other" (a file) or "folder"
    };
    // The links stand at each level on the way to a copy, from the top folder down to the file.
    // The last row is an old copy not written to at all, and it must be refused as well.
    const Case cases[] = {
        {"the kestrove folder", "kestrove", "folder"},
        {"the backups folder", "kestrove/backups", "folder"},
        {"the state's folder", "@", "folder"},
        {"path.txt to the state", "@/path.txt", "state"},
        {"path.txt to another file", "@/path.txt", "other"},
        {"the copy's name to the state", "@/2026-06-15 12.00.00.000 mario.zst", "state"},
        {"an old copy to another file", "@/2026-06-01 10.00.00.000 mario.zst", "other"},
    };
    for (const Case& c : cases) {
        // Clears the link of the previous case; remove_all deletes a link itself and leaves its
        // target alone.
        fs::remove_all(data());
        const TemporaryFolder outside;
        const fs::path other = outside.path() / "other.txt";
        StateFile::Write(other, "another file");
        const fs::path target = std::string(c.target) == "state"   ? state.path()
                                : std::string(c.target) == "other" ? other
                                                                   : outside.path();
        const std::string link = c.link;
        // The first two links lie above the backups folder, so they are placed from the data
        // folder; the others go through below for the state's folder.
        const fs::path at = link.starts_with("@") ? below(link) : data() / link;
        // Only the parents are created, so that the link itself takes the place of the folder or
        // file under test.
        fs::create_directories(at.parent_path());
        fs::create_symlink(target, at);

        try {
            Backups::Write(state.path(), Bytes("the copy"));
            ADD_FAILURE() << c.name << ": written through a link";
        } catch (const EBackupError& e) {
            // The text in brackets is the system's message for ELOOP, and the path must be that of
            // the link, not of its target.
            EXPECT_EQ(e.what(), Refused + Utf8(at) + " (Too many levels of symbolic links)") << c.name;
        }
        EXPECT_EQ(state.bytes(), state.original()) << c.name;
        EXPECT_EQ(StateFile::Read(other), "another file") << c.name;
        // A write through one of the folder links would show up here as a second entry.
        EXPECT_EQ(Tree(outside.path()), std::set<std::string>{"other.txt"}) << c.name;
        // The refusal must not clear the link away or put a real file in its place.
        EXPECT_TRUE(fs::is_symlink(at)) << c.name;
    }
}

// The bound follows no link either: a link in the store, among other
// states, is neither followed, nor counted, nor removed.
TEST_F(BackupsTest, TheBoundFollowsNoLink)
{
    // Everything planted is dated 2020, far past the 90 days, so whatever could be reached as an
    // ordinary copy would be removed.
    const TemporaryFolder outside;
    StateFile::Write(outside.path() / "2020-01-01 10.00.00.000 x.zst", "outside");
    plant("old.zst 44444444/2020-01-01 10.00.00.000 old.zst");
    fs::create_symlink(outside.path() / "2020-01-01 10.00.00.000 x.zst",
                       root() / "old.zst 44444444/2020-01-02 10.00.00.000 old.zst");
    fs::create_symlink(outside.path(), root() / "linked.zst 55555555");
    Backups::Write(state.path(), Bytes("the copy"));
    // The real copy in old.zst is gone, but its folder remains because the link is still in it.
    // The linked folder has no final '/' since Tree lists it as a link.
    EXPECT_EQ(tree(),
              (std::set<std::string>{"@/", "@/path.txt", "@/2026-06-15 12.00.00.000 mario.zst", "old.zst 44444444/",
                                     "old.zst 44444444/2020-01-02 10.00.00.000 old.zst", "linked.zst 55555555"}));
    EXPECT_EQ(Tree(outside.path()), std::set<std::string>{"2020-01-01 10.00.00.000 x.zst"});
}

// A folder of the store that cannot be read is passed over; the bound
// still applies to the rest. (Not as root, who reads every folder.)
TEST_F(BackupsTest, TheBoundPassesOverAnUnreadableFolder)
{
    // Permissions do not hold root back, so the locked folder would be read and removed like any
    // other.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    plant("locked.zst 66666666/2020-01-01 10.00.00.000 locked.zst");
    plant("stale.zst 11111111/2020-01-01 10.00.00.000 stale.zst");
    // Without the execute permission the names in the folder can be listed, but the entries behind
    // them cannot be reached.
    fs::permissions(root() / "locked.zst 66666666", fs::perms::owner_read);
    Backups::Write(state.path(), Bytes("the copy"));
    // Restored before the listing, which has to enter the folder, and before the temporary folder
    // is cleaned up. The vanished stale.zst shows that the bound went on past the locked one.
    fs::permissions(root() / "locked.zst 66666666", fs::perms::owner_all);
    EXPECT_EQ(tree(),
              (std::set<std::string>{"@/", "@/path.txt", "@/2026-06-15 12.00.00.000 mario.zst", "locked.zst 66666666/",
                                     "locked.zst 66666666/2020-01-01 10.00.00.000 locked.zst"}));
}

// Kestroves backing up new states at once, each applying the bound: every
// copy is made and whole (the bound never takes a folder another process is
// filling).
TEST_F(BackupsTest, WritersInParallelProcessesAllSucceed)
{
    // Each process backs up 60 states of its own, so the writers share no state's folder but do
    // share the store that each of them is tidying.
    constexpr int Processes = 4, Rounds = 60;
    std::vector<pid_t> children;
    for (int p = 0; p < Processes; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child reports through its exit status, as gtest failures recorded in it would be
            // lost to the parent. Exceptions are counted so that none leaves the loop, and _exit
            // ends the process without running destructors or exit handlers, which would otherwise
            // delete the temporary folders the other processes are still using.
            int failures = 0;
            for (int r = 0; r < Rounds; ++r) {
                // Process and round make the name unique: "s2-17.zst" is written once. The state
                // file is not created, since Write is given the path and the bytes.
                const std::string name = "s" + std::to_string(p) + "-" + std::to_string(r) + ".zst";
                try {
                    const fs::path copy = Backups::Write(state.folder() / name, Bytes(name));
                    failures += StateFile::Read(copy) != name;
                } catch (const std::exception&) {
                    ++failures;
                }
            }
            ::_exit(failures > 0);
        }
        children.push_back(child);
    }
    int failed = 0;
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child killed by a signal has no exit status and counts as failed too.
        failed += !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    }
    EXPECT_EQ(failed, 0) << "processes with a failed or wrong copy";
    // Each state leaves a folder, a path.txt and one copy, so 4 * 60 * 3 = 720 entries; a lost
    // copy or a leftover temporary file changes the number.
    EXPECT_EQ(Tree(root()).size(), std::size_t{Processes * Rounds * 3});
}

// A copy that cannot be made leaves the store as it was: no part of a copy,
// no temporary file, the earlier copies whole.
TEST_F(BackupsTest, AFailedCopyLeavesNothingHalfWritten)
{
    struct Case {
        // The name also selects the obstacle to set up in the loop below, so the two must be
        // changed together.
        const char* name;
        // With nullptr the whole message is compared instead, because the failure then concerns
        // the backups folder and not something in the state's folder.
        const char* reason;  // the end of the message
    };
    const Case cases[] = {
        {"the disk is full", "2026-06-15 12.00.00.001 mario.zst (File too large)"},
        {"path.txt is a folder", "path.txt (Is a directory)"},
        {"the folder is read-only", "path.txt (Permission denied)"},
        {"backups is a file", nullptr},
    };
    const std::string content = StateFile::Content();
    for (const Case& c : cases) {
        // Root may write into a read-only folder, so this case would not fail as expected; the
        // others still run.
        if (std::string(c.name) == "the folder is read-only" && ::geteuid() == 0) {
            std::cout << "skipped as root: " << c.name << "\n";
            continue;
        }
        fs::remove_all(data());
        later = 0;
        const fs::path first = Backups::Write(state.path(), Bytes(content));
        const fs::path folder = first.parent_path();
        later = 1;
        FileSizeLimit limit;
        const std::string name = c.name;
        if (name == "the disk is full") {
            // Half the content cannot hold the copy, while path.txt, a single short line, is meant
            // to fit; that way the failure falls on the copy.
            limit.Set(content.size() / 2);
        } else if (name == "path.txt is a folder") {
            fs::remove(folder / "path.txt");
            fs::create_directory(folder / "path.txt");
        } else if (name == "the folder is read-only") {
            // With path.txt gone, the store has to create a file in the folder, which needs the
            // write permission taken away next.
            fs::remove(folder / "path.txt");
            fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        } else {
            // This also deletes the first copy, which is why its content is checked further down
            // only if it still exists.
            fs::remove_all(root());
            StateFile::Write(root(), "in the way");
        }
        // Taken after the obstacle is in place, so that any difference afterwards comes from the
        // failed Write.
        const std::set<std::string> before = Tree(data());
        try {
            Backups::Write(state.path(), Bytes(content));
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const EBackupError& e) {
            const std::string what = e.what();
            EXPECT_TRUE(what.starts_with(Refused)) << what;
            if (c.reason) {
                // Joining an empty name adds the separator at the end, so the expected ending is
                // the folder's full path directly followed by the file and the reason.
                EXPECT_TRUE(what.ends_with(Utf8(folder / "") + c.reason)) << c.name << ": " << what;
            } else {
                EXPECT_EQ(what, Refused + Utf8(root()) + " (Not a directory)");
            }
        }
        limit.Lift();
        std::error_code ignored;
        // Gives the folder back its write permission so that it can be deleted later. In the last
        // case the folder no longer exists, and that error is ignored on purpose.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
        // The listing compares names only; the content of the earlier copy is checked separately
        // below.
        EXPECT_EQ(Tree(data()), before) << c.name;
        if (fs::exists(first)) {
            EXPECT_EQ(StateFile::Read(first), content) << c.name;
        }
        EXPECT_EQ(state.bytes(), state.original()) << c.name;
    }
}

#endif
