/*
 * Converts between displayed text, file URLs and native paths; on POSIX the path is built from raw
 * bytes, with no text decoding in the URL case.
 */
#include "platform/FileName.h"

#include <QFile>

namespace {

#ifndef _WIN32
std::filesystem::path FromBytes(const QByteArray& bytes)
{
    return std::filesystem::path(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}
#endif

}  // namespace

std::optional<std::filesystem::path> NativeFileName(const QString& fileName)
{
    if (fileName.contains(QChar(u'\0')) || fileName.contains(QChar(QChar::ReplacementCharacter)))
        return std::nullopt;
#ifdef _WIN32
    return std::filesystem::path(fileName.toStdWString());
#else
    return FromBytes(QFile::encodeName(fileName));
#endif
}

std::optional<std::filesystem::path> NativeFileName(const QUrl& url)
{
    if (!url.isLocalFile())
        return std::nullopt;
#ifdef _WIN32
    return NativeFileName(url.toLocalFile());
#else
    // A URL with a host part, even a file: one, gives no name here.
    if (!url.host().isEmpty())
        return std::nullopt;
    // The fully encoded path is plain ASCII, so toLatin1() loses nothing; %FF then becomes the
    // single byte 0xFF, which need not be valid UTF-8.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (bytes.isEmpty() || bytes.contains('\0'))
        return std::nullopt;
    return FromBytes(bytes);
#endif
}

QString DisplayFileName(const std::filesystem::path& fileName)
{
#ifdef _WIN32
    return QString::fromStdWString(fileName.native());
#else
    const std::string& bytes = fileName.native();
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
#endif
}
