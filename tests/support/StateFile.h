#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

// A folder of its own under the system's temporary folder, removed with
// everything in it when the object goes (also when a test left it or its
// files without permissions).
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Leaves the folder and everything in it in place when the object goes
    // (to look into after a failed test).
    void Keep() { keep_ = true; }

private:
    std::filesystem::path path_;
    bool keep_ = false;
};

// A synthetic ZSNES save state of realistic size in a fresh temporary folder
// (removed with the object): the emulator's header
// "ZSNES Save State File V143" then 0x1A 0x8F, then filler that differs from
// byte to byte, a work RAM that looks like Super Mario World's (GameLike.h:
// made in a level, Mario's turn, time 321), with the chosen bytes set.
// Standard C++ only: serves the state, editor and Windows tests and the
// benchmarks alike.
class StateFile {
public:
    static constexpr std::int32_t Size = 275 * 1024;

    // The content a StateFile is created with.
    static std::string Content(const std::map<std::int32_t, unsigned char>& fields = {});

    explicit StateFile(const std::map<std::int32_t, unsigned char>& fields = {},
                       const std::filesystem::path& name = "mario.zst");
    StateFile(const StateFile&) = delete;
    StateFile& operator=(const StateFile&) = delete;
    ~StateFile();

    const std::filesystem::path& path() const;
    const std::filesystem::path& folder() const;

    std::string bytes() const;  // the file's content now ("" when it cannot be read)
    unsigned char at(std::int32_t offset) const;  // throws std::out_of_range past the end
    const std::string& original() const;

    // The offsets where the file now differs from what it was created with
    // (or that it has grown by), with their bytes now.
    std::map<std::int32_t, unsigned char> changes() const;

    // Whole-file helpers for any path; both throw std::runtime_error when
    // the file cannot be written or read.
    static void Write(const std::filesystem::path& path, const std::string& content);
    static std::string Read(const std::filesystem::path& path);

private:
    TemporaryFolder folder_;
    std::filesystem::path path_;
    std::string original_;
};
