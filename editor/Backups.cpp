/*
 * Saves a state's bytes as a time-stamped copy in that state's own folder, then prunes the older
 * copies there. Write finds the folder through Folder, names it by file name and path hash, and
 * sends both path.txt and the copy through WriteFile. Failures on the way to a finished copy go
 * through Fail, which throws, so a normal return means the copy exists.
 */
#include "editor/Backups.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>

#include "platform/FileName.h"

namespace {

[[noreturn]] void Fail(const QString& why)
{
    // The message is stored as UTF-8, so what() has to be decoded as UTF-8.
    throw EBackupError(QStringLiteral("Δεν έγινε αντίγραφο ασφαλείας του αρχείου, και τίποτα δεν γράφτηκε σε αυτό: %1")
                           .arg(why)
                           .toStdString());
}

// Writes bytes into path through a file beside it that is flushed to disk
// and then renamed over path.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        Fail(QStringLiteral("%1 (%2)").arg(QDir::toNativeSeparators(path), file.errorString()));
    // Until commit succeeds, path keeps its former content; on a throw, QSaveFile's destructor
    // discards the temporary file.
    if (file.write(bytes) != bytes.size() || !file.commit())
        Fail(QStringLiteral("%1 (%2)").arg(QDir::toNativeSeparators(path), file.errorString()));
}

}  // namespace

namespace Backups {

std::filesystem::path Folder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // An empty location must be caught here, since QDir of an empty string means the working
    // directory.
    const std::optional<std::filesystem::path> folder =
        data.isEmpty() ? std::nullopt : NativeFileName(QDir(data).filePath(QStringLiteral("kestrove/backups")));
    if (!folder)
        Fail(QStringLiteral("δεν υπάρχει φάκελος δεδομένων"));
    return *folder;
}

QString Write(const std::filesystem::path& stateFile, const std::vector<std::uint8_t>& content)
{
    // A relative name is completed against the working directory first, so the hash and path.txt
    // carry a full path.
    const QString state = DisplayFileName(std::filesystem::absolute(stateFile));
    const QString name = DisplayFileName(stateFile.filename());
    // Two states of the same name in different folders keep apart.
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(state.toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
    const QDir folder(DisplayFileName(Folder()) + QLatin1Char('/') + name + QLatin1Char(' ') + hash);
    if (!folder.mkpath(QStringLiteral(".")))
        Fail(QStringLiteral("ο φάκελος %1 δεν δημιουργήθηκε").arg(QDir::toNativeSeparators(folder.path())));
    WriteFile(folder.filePath(QStringLiteral("path.txt")), (state + QLatin1Char('\n')).toUtf8());

    // Names that sort by time; one taken already in the same millisecond
    // gets a number.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss.zzz"));
    QString copy = stamp + QLatin1Char(' ') + name;
    // The first copy has no number, the next gets "-2", then "-3". A space sorts before "-", so
    // the unnumbered one stays first.
    for (int n = 2; folder.exists(copy); ++n)
        copy = QStringLiteral("%1-%2 %3").arg(stamp).arg(n).arg(name);
    WriteFile(folder.filePath(copy),
              QByteArray(reinterpret_cast<const char*>(content.data()), static_cast<qsizetype>(content.size())));

    // path.txt does not match, so it is neither counted nor removed.
    static const QRegularExpression stamped(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.\d{3}(-\d+)? )"));
    QStringList copies = folder.entryList(QDir::Files, QDir::Name).filter(stamped);
    // With 11 copies, the first in name order goes and 10 stay. takeFirst shortens the list even
    // when a removal fails, so the loop ends.
    while (copies.size() > KeptBackups)
        QFile::remove(folder.filePath(copies.takeFirst()));
    return folder.filePath(copy);
}

}  // namespace Backups
