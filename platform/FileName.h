#pragma once

#include <QString>
#include <QUrl>
#include <filesystem>
#include <optional>

// The system's own name for the file a text names: the text encoded as file
// names are on POSIX (UTF-8 here), UTF-16 on Windows. A text holding a NUL,
// or the replacement character U+FFFD, names no file (std::nullopt): Qt
// shows a name byte it cannot decode as U+FFFD, so such a text may stand
// for another file than the one whose name it spells. What to say about it
// is the caller's.
std::optional<std::filesystem::path> NativeFileName(const QString& fileName);

// The system's own name for the local file a file: URL names. On POSIX the
// URL's percent-encoded bytes are taken as they are, so a name that is not
// valid text arrives whole. std::nullopt for a URL that names no local file.
std::optional<std::filesystem::path> NativeFileName(const QUrl& url);

// A file's name as text, for showing it (a byte the text cannot hold shows
// as U+FFFD).
QString DisplayFileName(const std::filesystem::path& fileName);
