// The game's battery save against the real emulators. The battery-save test
// program (batterysave.s) runs in RetroArch with each bsnes-mercury core, in
// Mednafen with both SNES modules and in ares: at its first power-on it
// writes save files A and B as the game does; the emulator writes the
// battery RAM to its own file at exit; Kestrove's own code opens that file,
// edits levels passed and the red switch palace in file B; the emulator
// powers the program on again over the edited file, and the program checks
// each file as the game's VerifySaveFile does and reports what it loaded
// into the battery RAM, which the emulator writes at exit again.
//
// Each case runs the emulator with a private configuration and home in a
// temporary folder of its own; nothing is written outside it. A missing
// emulator, core or assembler fails the case, naming what is missing. The
// running of the emulators is the same as in EmulatorStateTest.cpp.

#include <gtest/gtest.h>

#include "tests/emulators/EmulatorProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "state/BatterySave.h"
#include "state/CommandFile.h"
#include "state/OpenState.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------
// Files

Bytes ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}


// ---------------------------------------------------------------------------
// Running an emulator

// A folder of the test's own; removed afterwards unless the test failed or
// KESTROVE_KEEP_EMULATOR_FOLDERS is set (then its path is printed; the
// emulator's output is inside).
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "kestrove-emulator-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder: " + std::string(std::strerror(errno)));
        path_ = pattern;
    }
    ~TemporaryFolder()
    {
        if (::testing::Test::HasFailure() || std::getenv("KESTROVE_KEEP_EMULATOR_FOLDERS")) {
            std::printf("The emulator's folder is kept: %s\n", path_.c_str());
            return;
        }
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

using namespace EmulatorProcess;

std::string MissingAssembler()
{
    return KESTROVE_MISSING_ASSEMBLER;
}

fs::path TestProgram()
{
    return fs::path(KESTROVE_TEST_ROM_DIR) / "kestrove-battery.sfc";
}

// ---------------------------------------------------------------------------
// The test program (batterysave.s) and Kestrove's edit

constexpr std::size_t SramSize = 2048;
constexpr std::size_t FileSize = 143;
constexpr std::size_t Backups = 3 * FileSize;
constexpr std::size_t MarkerAt = 0x6F0;
constexpr std::size_t ReportAt = 0x700;
constexpr std::size_t ReportDoneAt = 0x7F0;

// At its first power-on the program writes files A and B, main copy and
// backup: file A's bytes are $11, $14, $17 ... (file B's $37, $3A ...) with
// no palace and 11 (B: 5) exits, each with its checksum word.
void ExpectFilesWritten(const Bytes& srm)
{
    ASSERT_EQ(srm.size(), SramSize);
    ASSERT_EQ(srm[MarkerAt], 'K') << "the program did not write its files";
    ASSERT_EQ(srm[MarkerAt + 1], 'B');
    struct File {
        std::size_t main;
        std::uint8_t first;
        std::uint8_t exits;
    };
    for (const File& file : {File{0x000, 0x11, 0x0B}, File{0x08F, 0x37, 0x05}}) {
        for (const std::size_t copy : {file.main, file.main + Backups}) {
            SCOPED_TRACE(::testing::Message() << "copy at " << copy);
            unsigned sum = 0;
            for (std::size_t i = 0; i < 141; ++i) {
                std::uint8_t expected = static_cast<std::uint8_t>(file.first + 3 * i);
                if (i >= 0x85 && i <= 0x88)
                    expected = 0x00;
                else if (i == 0x8C)
                    expected = file.exits;
                EXPECT_EQ(srm[copy + i], expected) << "byte " << i;
                sum += srm[copy + i];
            }
            sum += srm[copy + 141] | srm[copy + 142] << 8;
            EXPECT_EQ(sum & 0xFFFF, 0x5A5Au) << "checksum";
        }
    }
}

// Kestrove opens the emulator's battery save as the window does (its open
// document), with file B chosen, and saves levels passed and switches on
// the red palace as the window's Save and block button do.
void EditWithKestrove(const fs::path& path, SaveState::Emulator emulator)
{
    EXPECT_EQ(SaveState::BatterySaveEmulator(path), emulator) << path;
    // The backups in a folder of the test's own (removed at the end), not
    // in the user's data folder nor among the emulator's files.
    const fs::path data = fs::temp_directory_path() / ("kestrove-battery-backups-" + std::to_string(::getpid()));
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    struct Removed {
        fs::path folder;
        ~Removed()
        {
            std::error_code error;
            fs::remove_all(folder, error);
        }
    } removed{data};
    SaveState::OpenState save;
    std::vector<std::string> offered;
    std::vector<std::uint8_t> exits;
    ASSERT_TRUE(save.Open(path, [&](const std::vector<std::string>& entries, std::size_t,
                                    const std::vector<std::uint8_t>& exitsCounts) {
        offered = entries;
        exits = exitsCounts;
        return std::optional<std::size_t>(1);
    }));
    ASSERT_TRUE(save.isBatterySave());
    EXPECT_EQ(offered, (std::vector<std::string>{"A", "B"})) << "file C, never saved, is empty";
    EXPECT_EQ(exits, (std::vector<std::uint8_t>{0x0B, 0x05}));
    EXPECT_EQ(save.fields().at(SaveState::FieldId::LevelsPassed), 0x05);
    const SaveState::Ask never = [](SaveState::Question) {
        ADD_FAILURE() << "a battery save asks nothing here";
        return false;
    };
    EXPECT_EQ(save.Save({{SaveState::FieldId::LevelsPassed, 0x60}}, never), SaveState::Outcome::Written);
    EXPECT_EQ(save.WriteFlag(SaveState::FlagId::RedBlocks, never), SaveState::Outcome::Written);
}

// What the program reported at its second power-on, file by file: main
// copy valid, backup valid; exits and the four palaces of the copy loaded;
// the copy loaded (1 main, 2 backup, 0 none); the backup's own exits and
// palaces.
struct FileReport {
    std::array<std::uint8_t, 13> bytes;
    bool operator==(const FileReport&) const = default;
};

void PrintTo(const FileReport& r, std::ostream* out)
{
    const auto& b = r.bytes;
    *out << "main " << int(b[0]) << ", backup " << int(b[1]) << "; loaded: exits " << int(b[2]) << ", palaces "
         << int(b[3]) << int(b[4]) << int(b[5]) << int(b[6]) << ", from " << int(b[7]) << "; backup: exits "
         << int(b[8]) << ", palaces " << int(b[9]) << int(b[10]) << int(b[11]) << int(b[12]);
}

void ExpectGameLoadsTheEdit(const Bytes& srm)
{
    ASSERT_EQ(srm.size(), SramSize);
    ASSERT_EQ(srm[ReportDoneAt], 0xA5) << "the program did not report";
    const std::array<FileReport, 3> expected{{
        // A as the program wrote it
        {{1, 1, 0x0B, 0, 0, 0, 0, 1, 0x0B, 0, 0, 0, 0}},
        // B edited, in both copies, each adding up
        {{1, 1, 0x60, 0, 0, 0, 1, 1, 0x60, 0, 0, 0, 1}},
        // C empty
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    }};
    for (std::size_t file = 0; file < 3; ++file) {
        const std::size_t at = ReportAt + file * 16;
        FileReport report{};
        std::copy_n(srm.begin() + static_cast<std::ptrdiff_t>(at), report.bytes.size(), report.bytes.begin());
        EXPECT_EQ(report, expected[file]) << "file " << char('A' + file);
    }
}

// ---------------------------------------------------------------------------
// RetroArch with the bsnes-mercury cores

struct RetroArchCase {
    const char* profile;
    const char* core;  // file name in the libretro folder
    const char* package;  // the Debian package that brings it
};

void PrintTo(const RetroArchCase& c, std::ostream* out)
{
    *out << c.profile;
}

// RetroArch exits by itself after this many frames; the program does its
// work in the first.
constexpr int RetroArchFrames = 10;

class RetroArchBatterySave : public ::testing::TestWithParam<RetroArchCase> {
protected:
    void Prepare()
    {
        const RetroArchCase& c = GetParam();
        ASSERT_EQ(MissingAssembler(), "") << "not found";
        const std::optional<fs::path> retroarch = FindProgram("retroarch");
        ASSERT_TRUE(retroarch) << "RetroArch (Debian package retroarch) not found on PATH";
        retroarch_ = *retroarch;
        core_ = fs::path(KESTROVE_LIBRETRO_CORE_DIR) / c.core;
        ASSERT_TRUE(fs::exists(core_)) << "RetroArch core " << core_ << " not found (Debian package " << c.package
                                       << ")";
        rom_ = folder_.path() / "game.sfc";
        fs::copy_file(TestProgram(), rom_);
        WriteConfiguration();
    }

    // Runs RetroArch once over the program; it writes the battery RAM into
    // saves/game.srm as it exits.
    void Run(const std::string& label)
    {
        const fs::path log = folder_.path() / (label + ".log");
        const pid_t pid = Start({retroarch_.string(), "-v", "-c", (folder_.path() / "retroarch.cfg").string(), "-L",
                                 core_.string(), "--max-frames=" + std::to_string(RetroArchFrames), rom_.string()},
                                PrivateEnvironment(folder_.path()), folder_.path(), log);
        const int status = WaitForExit(pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "RetroArch (" << label << "): " << DescribeStatus(status) << "\n"
            << LogText(log);
    }

    // The emulator tests' private configuration, with no state saved or
    // loaded.
    void WriteConfiguration()
    {
        const fs::path f = folder_.path();
        std::string config;
        auto set = [&config](const std::string& key, const std::string& value) {
            config += key + " = \"" + value + "\"\n";
        };
        for (const char* driver : {"video_driver", "audio_driver", "input_driver", "input_joypad_driver", "midi_driver",
                                   "camera_driver", "location_driver", "wifi_driver", "record_driver"})
            set(driver, "null");
        set("threaded_data_runloop_enable", "false");
        set("audio_enable", "false");
        set("audio_sync", "false");
        set("video_vsync", "false");
        set("libretro_directory", KESTROVE_LIBRETRO_CORE_DIR);
        set("libretro_info_path", KESTROVE_LIBRETRO_INFO_DIR);
        set("core_info_cache_enable", "false");
        set("savefile_directory", (f / "saves").string());
        set("savestate_directory", (f / "states").string());
        set("savestate_auto_save", "false");
        set("savestate_auto_load", "false");
        set("savefiles_in_content_dir", "false");
        set("sort_savefiles_enable", "false");
        set("sort_savefiles_by_content_enable", "false");
        set("autosave_interval", "0");
        set("block_sram_overwrite", "false");
        for (const char* key :
             {"system_directory", "cache_directory", "screenshot_directory", "log_dir", "playlist_directory",
              "core_assets_directory", "thumbnails_directory", "recording_output_directory",
              "recording_config_directory", "rgui_config_directory", "input_remapping_directory",
              "runtime_log_directory", "cheat_database_path", "content_database_path", "joypad_autoconfig_dir"}) {
            fs::create_directories(f / "retroarch" / key);
            set(key, (f / "retroarch" / key).string());
        }
        for (const char* key : {"content_history_path", "content_favorites_path", "content_music_history_path",
                                "content_video_history_path", "content_image_history_path", "core_options_path"})
            set(key, (f / "retroarch" / key).string());
        set("global_core_options", "false");
        set("game_specific_options", "false");
        set("auto_overrides_enable", "false");
        set("auto_remaps_enable", "false");
        set("auto_shaders_enable", "false");
        set("history_list_enable", "false");
        set("content_runtime_log", "false");
        set("content_runtime_log_aggregate", "false");
        set("config_save_on_exit", "false");
        set("network_cmd_enable", "false");
        set("stdin_cmd_enable", "false");
        set("cheevos_enable", "false");
        set("discord_allow", "false");
        set("input_autodetect_enable", "false");
        set("check_firmware_before_loading", "false");
        WriteAll(f / "retroarch.cfg", config);
        fs::create_directories(f / "saves");
        fs::create_directories(f / "states");
    }

    TemporaryFolder folder_;
    fs::path retroarch_;
    fs::path core_;
    fs::path rom_;
};

TEST_P(RetroArchBatterySave, GameLoadsTheEditedBatterySave)
{
    ASSERT_NO_FATAL_FAILURE(Prepare());
    const fs::path srmPath = folder_.path() / "saves" / "game.srm";
    ASSERT_NO_FATAL_FAILURE(Run("first"));
    ASSERT_NO_FATAL_FAILURE(ExpectFilesWritten(ReadAll(srmPath)));
    ASSERT_NO_FATAL_FAILURE(EditWithKestrove(srmPath, SaveState::Emulator::RetroArch));
    ASSERT_NO_FATAL_FAILURE(Run("second"));
    ExpectGameLoadsTheEdit(ReadAll(srmPath));
}

INSTANTIATE_TEST_SUITE_P(
    BsnesMercury, RetroArchBatterySave,
    ::testing::Values(
        RetroArchCase{"Accuracy", "bsnes_mercury_accuracy_libretro.so", "libretro-bsnes-mercury-accuracy"},
        RetroArchCase{"Balanced", "bsnes_mercury_balanced_libretro.so", "libretro-bsnes-mercury-balanced"},
        RetroArchCase{"Performance", "bsnes_mercury_performance_libretro.so", "libretro-bsnes-mercury-performance"}),
    [](const auto& info) { return std::string(info.param.profile); });

// ---------------------------------------------------------------------------
// Mednafen

// Mednafen runs until SIGTERM; the sound it records (about 3,195 bytes a
// frame) shows how far the emulation got. It writes the battery RAM into
// sav/<ROM>.<MD5>.srm under its home as it exits. No state is saved or
// loaded (a loaded state would bring its own SRAM).
constexpr std::uintmax_t MednafenFrames = 20;
constexpr std::uintmax_t MednafenSoundBytes = 44 + MednafenFrames * 3195;

class MednafenBatterySave : public ::testing::TestWithParam<const char*> {
protected:
    void Prepare()
    {
        ASSERT_EQ(MissingAssembler(), "") << "not found";
        const std::optional<fs::path> mednafen = FindProgram("mednafen", {"/usr/games"});
        ASSERT_TRUE(mednafen) << "Mednafen (Debian package mednafen) not found on PATH or in /usr/games";
        mednafen_ = *mednafen;
        rom_ = folder_.path() / "game.sfc";
        fs::copy_file(TestProgram(), rom_);
    }

    void Run(const std::string& label)
    {
        const fs::path log = folder_.path() / (label + ".log");
        const fs::path sound = folder_.path() / (label + ".wav");
        std::vector<std::string> environment = PrivateEnvironment(folder_.path());
        environment.push_back("MEDNAFEN_HOME=" + (folder_.path() / "mednafen").string());
        fs::create_directories(folder_.path() / "mednafen");
        const pid_t pid = Start({mednafen_.string(), "-autosave", "0", "-force_module", GetParam(), "-video.driver",
                                 "softfb", "-sound.driver", "sdl", "-sound.rate", "48000", "-soundrecord",
                                 sound.string(), rom_.string()},
                                environment, folder_.path(), log);
        int status = 0;
        std::error_code error;
        while (fs::file_size(sound, error) < MednafenSoundBytes || error) {
            const pid_t ended = ::waitpid(pid, &status, WNOHANG);
            ASSERT_NE(ended, pid) << "Mednafen (" << label << ") ended before it had emulated " << MednafenFrames
                                  << " frames: " << DescribeStatus(status) << "\n"
                                  << LogText(log);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid, SIGTERM);
        status = WaitForExit(pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "Mednafen (" << label << "): " << DescribeStatus(status) << "\n"
            << LogText(log);
    }

    TemporaryFolder folder_;
    fs::path mednafen_;
    fs::path rom_;
};

TEST_P(MednafenBatterySave, GameLoadsTheEditedBatterySave)
{
    ASSERT_NO_FATAL_FAILURE(Prepare());
    const fs::path sav = folder_.path() / "mednafen" / "sav";
    ASSERT_NO_FATAL_FAILURE(Run("first"));
    const fs::path srmPath = OnlyFile(sav, ".srm");
    // "<ROM>.<MD5 of the game>.srm" (filesys.fname_sav "%f.%M%x").
    const std::string name = srmPath.filename().string();
    EXPECT_EQ(name.substr(0, 5), "game.");
    EXPECT_EQ(name.size(), 5u + 32 + 4) << name;
    ASSERT_NO_FATAL_FAILURE(ExpectFilesWritten(ReadAll(srmPath)));
    ASSERT_NO_FATAL_FAILURE(EditWithKestrove(srmPath, SaveState::Emulator::Mednafen));
    ASSERT_NO_FATAL_FAILURE(Run("second"));
    ExpectGameLoadsTheEdit(ReadAll(OnlyFile(sav, ".srm")));
}

INSTANTIATE_TEST_SUITE_P(Modules, MednafenBatterySave, ::testing::Values("snes_faust", "snes"),
                         [](const auto& info) { return std::string(info.param); });

// ---------------------------------------------------------------------------
// ares (Debian 12's ares 126)

// ares keeps the battery RAM as "<ROM without extension>.ram" beside the
// ROM, written when the game is unloaded (here: on quitting; its timed write
// is switched off), and reads it when the game is loaded.
// ares reads its hotkeys from the keyboard once a frame, and only while its
// window has the focus, so it runs on a private X server (Xvfb) under
// openbox, which focuses it, and the test holds each key down (xdotool)
// until what the key does is seen: a screenshot (written only at the end of
// an emulated frame, so the program has run), a state written, a state
// read, ares gone. A key held longer does nothing more: hotkeys act on the
// press. Bindings are "device/group/input": the keyboard is device 0x1
// (nall/hid.hpp), its keys numbered in the order of
// ruby/input/keyboard/xlib.cpp (Escape 0, F1 1 ... F12 12).
struct AresKey {
    const char* setting;  // under Hotkey in settings.bml
    int input;
    const char* xdotoolName;
};
constexpr AresKey ScreenshotKey{"CaptureScreenshot", 1, "F1"};
constexpr AresKey SaveKey{"SaveState", 2, "F2"};
constexpr AresKey LoadKey{"LoadState", 4, "F4"};
constexpr AresKey QuitKey{"QuitEmulator", 9, "F9"};

// How long a step may take before the test gives up (a busy machine runs
// ares far below real time; only a failure waits this long).
constexpr auto AresDeadline = std::chrono::seconds(180);

class AresBatterySave : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (pid_t* pid : {&ares_, &openbox_, &xserver_})
            if (*pid > 0) {
                ::kill(*pid, SIGKILL);
                WaitForExit(*pid);
                *pid = -1;
            }
    }

    // Polls the condition every 10 ms until it holds or the deadline
    // passes; whether it held.
    template <typename Condition> static bool WaitFor(Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + AresDeadline;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    std::vector<std::string> Environment() const
    {
        std::vector<std::string> environment = PrivateEnvironment(folder_.path());
        environment.push_back("DISPLAY=" + display_);
        return environment;
    }

    // A private X server (the first free display, as Xvfb reports it) and
    // openbox on it, started and ready.
    void StartDesktop()
    {
        const fs::path f = folder_.path();
        const std::optional<fs::path> xvfb = FindProgram("Xvfb");
        ASSERT_TRUE(xvfb) << "Xvfb (Debian package xvfb) not found on PATH";
        const std::optional<fs::path> openbox = FindProgram("openbox");
        ASSERT_TRUE(openbox) << "openbox (Debian package openbox) not found on PATH";
        const fs::path xlog = f / "xvfb.log";
        xserver_ = Start({xvfb->string(), "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                         PrivateEnvironment(f), f, xlog);
        // Xvfb writes the display's number on a line of its own once it
        // accepts clients.
        const bool started = WaitFor([&] {
            std::stringstream lines(LogText(xlog));
            for (std::string line; std::getline(lines, line);)
                if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
                    display_ = ":" + line;
                    return true;
                }
            return ::waitpid(xserver_, nullptr, WNOHANG) != 0;
        });
        ASSERT_TRUE(started && !display_.empty()) << "Xvfb did not start\n" << LogText(xlog);

        // openbox runs its start-up command once it manages the screen.
        const fs::path ready = f / "openbox-ready";
        openbox_ = Start({openbox->string(), "--sm-disable", "--config-file", "/etc/xdg/openbox/rc.xml", "--startup",
                          "/usr/bin/touch " + ready.string()},
                         Environment(), f, f / "openbox.log");
        ASSERT_TRUE(WaitFor([&] { return fs::exists(ready) || ::waitpid(openbox_, nullptr, WNOHANG) != 0; }) &&
                    fs::exists(ready))
            << "openbox did not start\n"
            << LogText(f / "openbox.log");
    }

    // Runs xdotool with these arguments to its end; whether it succeeded
    // (a failure is reported), its output into output.
    bool Xdotool(const std::vector<std::string>& arguments, std::string* output = nullptr)
    {
        std::vector<std::string> command{xdotool_.string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const fs::path log = folder_.path() / "xdotool.log";
        const pid_t pid = Start(command, Environment(), folder_.path(), log);
        int status = 0;
        const bool ended = WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) {
            ::kill(pid, SIGKILL);
            WaitForExit(pid);
        }
        const bool succeeded = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        EXPECT_TRUE(succeeded) << "xdotool " << arguments.front() << ": " << (ended ? DescribeStatus(status) : "no end")
                               << "\n"
                               << LogText(log);
        if (output)
            *output = LogText(log);
        return succeeded;
    }

    // The settings file ares reads at start: only the keys written count,
    // the others keep ares's defaults. No sound (without a sound server ares
    // loads no game with its default driver), no picture, the keyboard read
    // from the X server, and a home of its own.
    void WriteSettings()
    {
        const fs::path f = folder_.path();
        const fs::path folder = f / "home/.local/share/ares";
        fs::create_directories(folder);
        std::string settings = "Video\n  Driver: None\n"
                               "Audio\n  Driver: None\n"
                               "Input\n  Driver: Xlib\n  Defocus: Allow\n"
                               "General\n  AutoSaveMemory: false\n"
                               "Paths\n  Home: " +
                               (f / "ares-home").string() + "/\n  Screenshots: " + (f / "screenshots").string() +
                               "/\nHotkey\n";
        for (const AresKey& key : {ScreenshotKey, SaveKey, LoadKey, QuitKey})
            settings += std::string("  ") + key.setting + ": 0x1/0/" + std::to_string(key.input) + "\n";
        WriteAll(folder / "settings.bml", settings);
    }

    bool AresRunning()
    {
        if (ares_ > 0 && ::waitpid(ares_, &aresStatus_, WNOHANG) == ares_)
            ares_ = -1;
        return ares_ > 0;
    }

    // Holds the key down until the condition holds (or ares ends).
    template <typename Condition> void HoldKeyUntil(const AresKey& key, Condition condition, const std::string& what)
    {
        ASSERT_TRUE(Xdotool({"keydown", key.xdotoolName}));
        const bool met = WaitFor([&] { return condition() || !AresRunning(); }) && condition();
        ASSERT_TRUE(Xdotool({"keyup", key.xdotoolName}));
        ASSERT_TRUE(met) << "ares did not " << what << " while " << key.xdotoolName << " was held ("
                         << (ares_ > 0 ? "still running" : DescribeStatus(aresStatus_)) << ")\n"
                         << LogText(aresLog_);
    }

    bool ScreenshotTaken() const
    {
        const fs::path folder = folder_.path() / "screenshots";
        if (fs::exists(folder))
            for (const auto& entry : fs::recursive_directory_iterator(folder))
                if (entry.path().extension() == ".png")
                    return true;
        return false;
    }

    // Starts ares over the program, focuses its window and waits until the
    // program has run a frame; then the step (a key held until it acted);
    // then quits ares with its hotkey: it writes the battery RAM and ends.
    template <typename Step> void Run(const std::string& label, Step step)
    {
        fs::remove_all(folder_.path() / "screenshots");
        aresLog_ = folder_.path() / (label + ".log");
        ares_ = Start({ares_path_.string(), rom_.string()}, Environment(), folder_.path(), aresLog_);
        // Its window, once shown, made the active one.
        std::string window;
        ASSERT_TRUE(
            Xdotool({"search", "--sync", "--onlyvisible", "--limit", "1", "--pid", std::to_string(ares_)}, &window));
        ASSERT_TRUE(Xdotool({"windowactivate", "--sync", window.substr(0, window.find('\n'))}));
        ASSERT_NO_FATAL_FAILURE(HoldKeyUntil(
            ScreenshotKey, [&] { return ScreenshotTaken(); }, "take a screenshot"));
        ASSERT_NO_FATAL_FAILURE(step());
        ASSERT_NO_FATAL_FAILURE(HoldKeyUntil(
            QuitKey, [&] { return !AresRunning(); }, "quit"));
        ASSERT_TRUE(WIFEXITED(aresStatus_) && WEXITSTATUS(aresStatus_) == 0)
            << "ares (" << label << "): " << DescribeStatus(aresStatus_) << "\n"
            << LogText(aresLog_);
    }

    void Prepare()
    {
        ASSERT_EQ(MissingAssembler(), "") << "not found";
        const std::optional<fs::path> ares = FindProgram("ares", {"/usr/games"});
        ASSERT_TRUE(ares) << "ares (Debian package ares) not found on PATH";
        ares_path_ = *ares;
        const std::optional<fs::path> xdotool = FindProgram("xdotool");
        ASSERT_TRUE(xdotool) << "xdotool (Debian package xdotool) not found on PATH";
        xdotool_ = *xdotool;
        ASSERT_NO_FATAL_FAILURE(StartDesktop());
        WriteSettings();
        rom_ = folder_.path() / "game.sfc";
        fs::copy_file(TestProgram(), rom_);
    }

    TemporaryFolder folder_;
    fs::path ares_path_;
    fs::path xdotool_;
    fs::path rom_;
    fs::path aresLog_;
    std::string display_;
    pid_t xserver_ = -1;
    pid_t openbox_ = -1;
    pid_t ares_ = -1;
    int aresStatus_ = 0;
};

TEST_F(AresBatterySave, GameLoadsTheEditedBatterySave)
{
    ASSERT_NO_FATAL_FAILURE(Prepare());
    const fs::path ramPath = folder_.path() / "game.ram";
    ASSERT_NO_FATAL_FAILURE(Run("first", [] {}));
    ASSERT_NO_FATAL_FAILURE(ExpectFilesWritten(ReadAll(ramPath)));
    ASSERT_NO_FATAL_FAILURE(EditWithKestrove(ramPath, SaveState::Emulator::Ares));
    ASSERT_NO_FATAL_FAILURE(Run("second", [] {}));
    ExpectGameLoadsTheEdit(ReadAll(ramPath));
}

}  // namespace
