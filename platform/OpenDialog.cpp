#include "platform/OpenDialog.h"

#include "platform/TextTable.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListView>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <QWidget>
#include <algorithm>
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

// Qt's dialog keeps its visited folders, sidebar and columns in the user's
// QtProject.conf. While Kestrove's dialog is up, settings named by scope
// (not by file) live in a folder of its own, removed afterwards: nothing of
// the user's is read or written. Kestrove's own settings name their file.
class NoQtSettings {
public:
    NoQtSettings()
    {
        if (!folder_.isValid())
            return;
        for (const QSettings::Format format : Formats)
            for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
                QSettings::setPath(format, scope, folder_.path());
    }
    ~NoQtSettings()
    {
        if (!folder_.isValid())
            return;
        // Qt's own defaults again.
        for (const QSettings::Format format : Formats) {
            QSettings::setPath(format, QSettings::UserScope,
                               QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
            QSettings::setPath(format, QSettings::SystemScope, QLibraryInfo::path(QLibraryInfo::SettingsPath));
        }
    }
    NoQtSettings(const NoQtSettings&) = delete;
    NoQtSettings& operator=(const NoQtSettings&) = delete;

private:
    static constexpr QSettings::Format Formats[] = {QSettings::NativeFormat, QSettings::IniFormat};
    QTemporaryDir folder_;
};

// The role under which Qt's sidebar keeps each place's address.
constexpr int SidebarUrlRole = Qt::UserRole + 1;

// Shows each of places under its own name in the dialog's sidebar; the
// sidebar names a place after its folder whenever the folder changes, so
// the name is given again each time.
void NamePlaces(QFileDialog& dialog, const QList<TOpenDialog::Place>& places)
{
    auto* sidebar = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    if (!sidebar || !sidebar->model())
        return;
    QAbstractItemModel* model = sidebar->model();
    const auto name = [model, places] {
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            const QString folder = model->data(index, SidebarUrlRole).toUrl().toLocalFile();
            for (const TOpenDialog::Place& place : places)
                if (!folder.isEmpty() && QDir(folder) == QDir(place.folder) &&
                    model->data(index, Qt::DisplayRole).toString() != place.name) {
                    model->setData(index, place.name, Qt::DisplayRole);
                    model->setData(index, QDir::toNativeSeparators(place.folder), Qt::ToolTipRole);
                }
        }
    };
    name();
    QObject::connect(model, &QAbstractItemModel::dataChanged, &dialog, name);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &dialog, name);
}

// The detail view's columns are as wide as their texts (a name too long for
// the window scrolls), and the name column takes what room is left over, so
// a wider window widens it.
class ColumnFitter : public QObject {
public:
    explicit ColumnFitter(QTreeView* view) : QObject(view), view_(view)
    {
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Fixed);
        view->viewport()->installEventFilter(this);
        connect(header, &QHeaderView::sectionResized, this, [this](int section) {
            if (section != 0)
                fit();
        });
        connect(view->model(), &QAbstractItemModel::layoutChanged, this, &ColumnFitter::fit);
        connect(view->model(), &QAbstractItemModel::rowsInserted, this, &ColumnFitter::fit);
        connect(view->model(), &QAbstractItemModel::dataChanged, this, &ColumnFitter::fit);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            fit();
        return QObject::eventFilter(watched, event);
    }

private:
    void fit()
    {
        QHeaderView* header = view_->header();
        int others = 0;
        for (int column = 1; column < header->count(); ++column)
            if (!header->isSectionHidden(column))
                others += header->sectionSize(column);
        int names = header->sectionSizeHint(0);
        const QModelIndex root = view_->rootIndex();
        for (int row = 0; row < view_->model()->rowCount(root); ++row)
            names = std::max(names, view_->sizeHintForIndex(view_->model()->index(row, 0, root)).width() +
                                        (view_->rootIsDecorated() ? view_->indentation() : 0));
        const int width = std::max(names, view_->viewport()->width() - others);
        if (header->sectionSize(0) != width)
            header->resizeSection(0, width);
    }

    QTreeView* view_;
};

void FitColumns(QFileDialog& dialog)
{
    if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
        new ColumnFitter(view);
}

// A path typed into the name box and confirmed with Return leaves no
// completion list behind over the dialog.
void CloseCompletionOnReturn(QFileDialog& dialog)
{
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit)
        return;
    const auto hide = [edit] {
        if (QCompleter* completer = edit->completer(); completer && completer->popup())
            completer->popup()->hide();
    };
    QObject::connect(edit, &QLineEdit::returnPressed, &dialog, [&dialog, hide] {
        hide();
        // The dialog may offer the list again once it has entered the folder.
        QTimer::singleShot(0, &dialog, hide);
    });
    QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog,
                     [&dialog, hide] { QTimer::singleShot(0, &dialog, hide); });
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

QString TOpenDialog::directory() const
{
    return directory_;
}

void TOpenDialog::setDirectory(const QString& folder)
{
    directory_ = folder;
}

QList<TOpenDialog::Place> TOpenDialog::places() const
{
    return places_;
}

void TOpenDialog::setPlaces(const QList<Place>& places)
{
    places_ = places;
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

    const NoQtSettings noQtSettings;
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
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(dialog.sizeHint().expandedTo(QSize(760, 460)));
    FitColumns(dialog);
    CloseCompletionOnReturn(dialog);
    if (!places_.isEmpty()) {
        QList<QUrl> urls = dialog.sidebarUrls();
        for (const Place& place : places_)
            urls << QUrl::fromLocalFile(QDir::fromNativeSeparators(place.folder));
        dialog.setSidebarUrls(urls);
        NamePlaces(dialog, places_);
    }
    // The last confirmed name is where the dialog starts, as its only folder;
    // before the first, the folder set for it.
    if (!fileName_.isEmpty())
        dialog.selectFile(QDir::fromNativeSeparators(fileName_));
    else if (!directory_.isEmpty())
        dialog.setDirectory(QDir::fromNativeSeparators(directory_));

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
