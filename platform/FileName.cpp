#include "platform/FileName.h"

#include <QFile>

std::filesystem::path NativeFileName(const QString& fileName)
{
    if (fileName.contains(QChar(u'\0')) || fileName.contains(QChar(QChar::ReplacementCharacter)))
        throw EFileNameError(QStringLiteral("Cannot open file %1").arg(fileName).toStdString());
#ifdef _WIN32
    return std::filesystem::path(fileName.toStdWString());
#else
    const QByteArray bytes = QFile::encodeName(fileName);
    return std::filesystem::path(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
#endif
}

std::filesystem::path NativeFileName(const QUrl& url)
{
    if (!url.isLocalFile())
        throw EFileNameError(QStringLiteral("Cannot open file %1").arg(url.toDisplayString()).toStdString());
#ifdef _WIN32
    return NativeFileName(url.toLocalFile());
#else
    if (!url.host().isEmpty())
        throw EFileNameError(QStringLiteral("Cannot open file %1").arg(url.toDisplayString()).toStdString());
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (bytes.isEmpty() || bytes.contains('\0'))
        throw EFileNameError(QStringLiteral("Cannot open file %1").arg(url.toDisplayString()).toStdString());
    return std::filesystem::path(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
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
