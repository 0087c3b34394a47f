// mime_type_of FILE...: prints, one line per file, the MIME type Qt's
// QMimeDatabase gives the file (by name and content, as a file manager asks)
// and that type's comment in the user's language, separated by a tab.
// The MIME test runs it in a process of its own, so that Qt reads the MIME
// database from the XDG_DATA_DIRS the test chose.
#include <QCoreApplication>
#include <QMimeDatabase>
#include <QMimeType>
#include <QString>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QMimeDatabase database;
    const QStringList files = QCoreApplication::arguments().mid(1);
    for (const QString& file : files) {
        const QMimeType type = database.mimeTypeForFile(file);
        const QString line = type.name() + QLatin1Char('\t') + type.comment() + QLatin1Char('\n');
        std::fputs(line.toUtf8().constData(), stdout);
    }
    return 0;
}
