/*
 * Builds a patterned file on disk and keeps the same bytes in memory as a baseline. Reads go back
 * to the disk, so edits by other code show up against that baseline.
 */
#include "StateFile.h"

#include <QFile>
#include <stdexcept>

StateFile::StateFile(const std::map<int, unsigned char>& fields, const QString& name)
{
    if (!dir_.isValid())
        throw std::runtime_error("no temporary folder");
    path_ = dir_.filePath(name);
    // The header takes 26 + 2 = 28 bytes, so the filler starts at offset 28 with 28 * 7 + 3 = 199.
    original_ = QByteArray("ZSNES Save State File V143") + '\x1A' + '\x8F';
    // Filler that differs from byte to byte, so a write at a wrong place shows.
    for (int i = original_.size(); i < Size; ++i)
        original_.append(static_cast<char>((i * 7 + 3) & 0xFF));
    // Set after the filler, and before the write, so the baseline holds them too and changes()
    // starts out empty.
    for (const auto& [offset, value] : fields)
        original_[offset] = static_cast<char>(value);
    QFile file(path_);
    if (!file.open(QIODevice::WriteOnly) || file.write(original_) != original_.size())
        throw std::runtime_error("cannot write the state file");
}

QByteArray StateFile::bytes() const
{
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

unsigned char StateFile::at(int offset) const
{
    return static_cast<unsigned char>(bytes().at(offset));
}

std::map<int, unsigned char> StateFile::changes() const
{
    const QByteArray now = bytes();
    std::map<int, unsigned char> changed;
    // Bytes past the original end count as changed, whatever their value.
    for (int i = 0; i < now.size(); ++i)
        if (i >= original_.size() || now[i] != original_[i])
            changed[i] = static_cast<unsigned char>(now[i]);
    return changed;
}
