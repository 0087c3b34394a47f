#pragma once

#include <QString>
#include <QUrl>
#include <filesystem>
#include <stdexcept>

// A file name given as text that cannot name one file exactly:
// "Cannot open file <name>".
class EFileNameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The system's own name for the file a text names: the text encoded as file
// names are on POSIX (UTF-8 here), UTF-16 on Windows. A text holding a NUL,
// or the replacement character U+FFFD, throws EFileNameError: Qt shows a
// name byte it cannot decode as U+FFFD, so such a text may stand for
// another file than the one whose name it spells.
std::filesystem::path NativeFileName(const QString& fileName);

// The system's own name for the local file a file: URL names. On POSIX the
// URL's percent-encoded bytes are taken as they are, so a name that is not
// valid text arrives whole. Throws EFileNameError for a URL that names no
// local file.
std::filesystem::path NativeFileName(const QUrl& url);

// A file's name as text, for showing it (a byte the text cannot hold shows
// as U+FFFD).
QString DisplayFileName(const std::filesystem::path& fileName);
