#include "platform/OpenDialog.h"

#include "platform/TextTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QScopeGuard>
#include <QTranslator>
#include <QWidget>
#include <utility>

namespace {

// The dialog's own texts in Greek, like the rest of the program (Debian's
// Qt has no Greek translation of them): labels, buttons, tool tips, column
// headers, the context menu and the dialog's messages.
const TTextTable::Text DialogTexts[] = {
    {"QFileDialog", "Look in:", "Αναζήτηση σε:"},
    {"QFileDialog", "File &name:", "Όνομα &αρχείου:"},
    {"QFileDialog", "Files of type:", "Αρχεία τύπου:"},
    {"QFileDialog", "&Open", "Ά&νοιγμα"},
    {"QFileDialog", "Open", "Άνοιγμα"},
    {"QFileDialog", "Back", "Πίσω"},
    {"QFileDialog", "Go back", "Μετάβαση πίσω"},
    {"QFileDialog", "Forward", "Εμπρός"},
    {"QFileDialog", "Go forward", "Μετάβαση εμπρός"},
    {"QFileDialog", "Parent Directory", "Γονικός φάκελος"},
    {"QFileDialog", "Go to the parent directory", "Μετάβαση στον γονικό φάκελο"},
    {"QFileDialog", "Create New Folder", "Δημιουργία νέου φακέλου"},
    {"QFileDialog", "Create a New Folder", "Δημιουργία νέου φακέλου"},
    {"QFileDialog", "List View", "Προβολή λίστας"},
    {"QFileDialog", "Change to list view mode", "Προβολή των αρχείων σε λίστα"},
    {"QFileDialog", "Detail View", "Προβολή λεπτομερειών"},
    {"QFileDialog", "Change to detail view mode", "Προβολή των αρχείων με λεπτομέρειες"},
    {"QFileDialog", "Sidebar", "Πλευρική στήλη"},
    {"QFileDialog", "List of places and bookmarks", "Θέσεις και σελιδοδείκτες"},
    {"QFileDialog", "Files", "Αρχεία"},
    {"QFileDialog", "All Files (*)", "Όλα τα αρχεία (*)"},
    {"QFileDialog", "Show ", "Εμφάνιση "},
    {"QFileDialog", "&Rename", "&Μετονομασία"},
    {"QFileDialog", "&Delete", "&Διαγραφή"},
    {"QFileDialog", "Show &hidden files", "Εμφάνιση &κρυφών αρχείων"},
    {"QFileDialog", "&New Folder", "&Νέος φάκελος"},
    {"QFileDialog", "New Folder", "Νέος φάκελος"},
    {"QFileDialog", "Recent Places", "Πρόσφατες θέσεις"},
    {"QFileDialog", "My Computer", "Υπολογιστής"},
    {"QFileDialog", "Directory:", "Φάκελος:"},
    {"QFileDialog", "Directories", "Φάκελοι"},
    {"QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given.",
     "%1\nΤο αρχείο δεν βρέθηκε.\nΕλέγξτε ότι το όνομα του αρχείου είναι σωστό."},
    {"QFileDialog", "%1\nDirectory not found.\nPlease verify the correct directory name was given.",
     "%1\nΟ φάκελος δεν βρέθηκε.\nΕλέγξτε ότι το όνομα του φακέλου είναι σωστό."},
    {"QFileDialog", "Are you sure you want to delete '%1'?", "Να διαγραφεί το '%1';"},
    {"QFileDialog", "'%1' is write protected.\nDo you want to delete it anyway?",
     "Το '%1' προστατεύεται από εγγραφή.\nΝα διαγραφεί παρόλα αυτά;"},
    {"QFileDialog", "Could not delete directory.", "Ο φάκελος δεν διαγράφηκε."},
    {"QFileSystemModel", "Name", "Όνομα"},
    {"QFileSystemModel", "Size", "Μέγεθος"},
    {"QFileSystemModel", "Type", "Τύπος"},
    {"QFileSystemModel", "Kind", "Είδος"},
    {"QFileSystemModel", "Date Modified", "Τροποποίηση"},
    {"QFileSystemModel", "Computer", "Υπολογιστής"},
    {"QFileSystemModel", "My Computer", "Υπολογιστής"},
    {"QAbstractFileIconProvider", "Drive", "Μονάδα δίσκου"},
    {"QAbstractFileIconProvider", "Folder", "Φάκελος"},
    {"QAbstractFileIconProvider", "File", "Αρχείο"},
    {"QAbstractFileIconProvider", "%1 File", "Αρχείο %1"},
    {"QAbstractFileIconProvider", "Shortcut", "Συντόμευση"},
    {"QPlatformTheme", "Cancel", "Άκυρο"},
    {"QPlatformTheme", "Open", "Άνοιγμα"},
    {"QPlatformTheme", "&Yes", "&Ναι"},
    {"QPlatformTheme", "&No", "Ό&χι"},
};

// "*.txt" -> "*.[tT][xX][tT]": Qt's wildcards follow the file system's case,
// the names offered here must not.
QString caseInsensitivePattern(const QString& pattern)
{
    QString result;
    bool inBrackets = false;
    for (const QChar c : pattern) {
        if (c == u'[')
            inBrackets = true;
        else if (c == u']')
            inBrackets = false;
        const QChar lower = c.toLower();
        const QChar upper = c.toUpper();
        if (!inBrackets && lower != upper)
            result += u'[' + QString(lower) + QString(upper) + u']';
        else
            result += c;
    }
    return result;
}

}  // namespace

TOpenDialog::TOpenDialog(QWidget* parent) : QObject(parent)
{
}

QString TOpenDialog::fileName() const
{
    return fileName_;
}

void TOpenDialog::setFileName(const QString& fileName)
{
    fileName_ = fileName;
}

QString TOpenDialog::filter() const
{
    return filter_;
}

void TOpenDialog::setFilter(const QString& filter)
{
    filter_ = filter;
}

QStringList TOpenDialog::qtNameFilters(const QString& filter)
{
    QStringList result;
    const QStringList parts = filter.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts.at(i + 1).split(u';', Qt::SkipEmptyParts))
            patterns << caseInsensitivePattern(pattern.trimmed());
        // Qt takes the last parenthesised group as the patterns and, with
        // HideNameFilterDetails, shows only what stands before it: the
        // description, which may carry parentheses of its own.
        result << parts.at(i) + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return result;
}

bool TOpenDialog::execute()
{
    if (auto answer = std::exchange(nextAnswer(), std::nullopt)) {
        if (!answer->has_value())
            return false;
        fileName_ = **answer;
        return true;
    }

    // The dialog speaks Greek for as long as it is up.
    TTextTable texts(DialogTexts);
    QCoreApplication::installTranslator(&texts);
    const auto uninstall = qScopeGuard([&texts] { QCoreApplication::removeTranslator(&texts); });

    auto* owner = qobject_cast<QWidget*>(parent());
    QFileDialog dialog(owner ? owner->window() : nullptr);
    // Qt's own dialog on every desktop: its filtering and checks are the same everywhere.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setSizeGripEnabled(true);
    const QStringList filters = qtNameFilters(filter_);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    // The last confirmed name is where the dialog starts, as its only folder.
    if (!fileName_.isEmpty())
        dialog.selectFile(QDir::fromNativeSeparators(fileName_));

    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    fileName_ = QDir::toNativeSeparators(chosen.first());
    return true;
}

std::optional<std::optional<QString>>& TOpenDialog::nextAnswer()
{
    static std::optional<std::optional<QString>> answer;
    return answer;
}

void TOpenDialog::setNextFileName(const QString& fileName)
{
    nextAnswer() = std::optional<QString>(fileName);
}

void TOpenDialog::setNextCancel()
{
    nextAnswer() = std::optional<QString>();
}

void TOpenDialog::resetTestHooks()
{
    nextAnswer().reset();
}
