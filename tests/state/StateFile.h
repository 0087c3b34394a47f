#pragma once

// Helpers for the state tests: a synthetic ZSNES state file in a temporary
// directory, and whole-file reads to compare against.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <random>

namespace StateFile {

// The emulator's header, then 0x1A 0x8F, then pseudo-random bytes, about
// 275 KB in all: the shape of a real state file, without needing one.
inline constexpr std::int32_t Size = 275 * 1024;

inline QByteArray MakeContent(std::uint32_t seed = 1)
{
    QByteArray content("ZSNES Save State File V143");
    content.append('\x1A');
    content.append('\x8F');
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    while (content.size() < Size)
        content.append(static_cast<char>(byte(random)));
    return content;
}

inline void Write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        throw std::runtime_error("cannot create test file " + path.toStdString());
}

inline QByteArray Read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read test file " + path.toStdString());
    return file.readAll();
}

}  // namespace StateFile
