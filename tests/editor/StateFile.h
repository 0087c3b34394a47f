#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <map>

// A synthetic ZSNES state file of realistic size in a temporary folder:
// the emulator's header, then filler bytes, with chosen field bytes set.
class StateFile {
public:
    static constexpr int Size = 275 * 1024;

    explicit StateFile(const std::map<int, unsigned char>& fields = {},
                       const QString& name = QStringLiteral("mario.zst"));

    QString path() const { return path_; }
    QByteArray bytes() const;          // the file's content now
    unsigned char at(int offset) const;
    const QByteArray& original() const { return original_; }

    // The offsets where the file now differs from what it was created with.
    std::map<int, unsigned char> changes() const;

private:
    QTemporaryDir dir_;
    QString path_;
    QByteArray original_;
};
