// The open-file dialog: Qt's own dialog set up from the component, and the
// test hooks' answers.
#include "platform/OpenDialog.h"
#include "platform/MessageBoxes.h"
#include "tests/platform/PlatformTest.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

// Tests the open dialog through its static test answers, which let execute return without a
// window, and by opening a real QFileDialog that a callback queued with OnNextModal examines and
// closes. Filter, name, folder and places go from the component into the dialog when execute runs,
// and a name comes back only when the dialog is confirmed. The widgets inside are found by Qt's
// internal object names. The real runs use a temporary folder, so what the list must show is known
// beforehand. Because the test answers are static, each test that calls execute resets them first.
TEST(OpenDialog, TheSeamAnswersAndTheNameIsTakenOnlyWhenConfirmed)
{
    TOpenDialog::resetTestHooks();
    TOpenDialog dialog;
    TOpenDialog::setNextCancel();
    EXPECT_FALSE(dialog.execute());
    EXPECT_EQ(dialog.fileName(), QString());

    TOpenDialog::setNextFileName(QStringLiteral("/saves/mario.zst"));
    EXPECT_TRUE(dialog.execute());
    EXPECT_EQ(dialog.fileName(), QStringLiteral("/saves/mario.zst"));

    TOpenDialog::setNextCancel();
    EXPECT_FALSE(dialog.execute());
    EXPECT_EQ(dialog.fileName(), QStringLiteral("/saves/mario.zst"));
    TOpenDialog::resetTestHooks();
}

TEST(OpenDialog, FilterShowsTheDescriptionAndMatchesIgnoringCase)
{
    // The filter is a list of description and pattern pairs split by "|", with ";" between the
    // patterns of one pair. Each letter becomes a set of both its cases, so "*.zs*" turns into
    // "*.[zZ][sS]*", while ".", "*" and the description stay as they are. Qt reads the patterns
    // from the last parentheses, so the "(*zs*)" inside the description does no harm.
    const QString filter = QStringLiteral("Αποθηκευμένα παιχνίδια ZSNES (*zs*)|*.zs*");
    EXPECT_EQ(TOpenDialog::qtNameFilters(filter),
              QStringList{QStringLiteral("Αποθηκευμένα παιχνίδια ZSNES (*zs*) (*.[zZ][sS]*)")});
    // Two pairs give two filters. The case a pattern is written in makes no difference: "*.ZST"
    // gives "[zZ][sS][tT]" just as lower case would. "*" has no letters and passes through
    // unchanged.
    EXPECT_EQ(TOpenDialog::qtNameFilters(QStringLiteral("States|*.zs*;*.ZST|All|*")),
              (QStringList{QStringLiteral("States (*.[zZ][sS]* *.[zZ][sS][tT])"), QStringLiteral("All (*)")}));
}

TEST(OpenDialog, ExecuteShowsQtsDialogSetUpFromTheComponent)
{
    TOpenDialog::resetTestHooks();
    // The folder and its files are deleted when dir goes out of scope.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Four names match "*.zs*" in differing case and three do not; "zsnes.cfg" has the letters
    // only before the dot. "mario.zst" and "MARIO.ZST" are two files only on a file system that
    // tells case apart, and the count of four below relies on that.
    for (const char* name :
         {"mario.zst", "mario.zs1", "MARIO.ZST", "Yoshi.Zs9", "zsnes.cfg", "mario.srm", "notes.txt"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString chosen = dir.filePath(QStringLiteral("Yoshi.Zs9"));

    QWidget owner;
    TOpenDialog component(&owner);
    component.setFilter(QStringLiteral("Αποθηκευμένα παιχνίδια ZSNES (*zs*)|*.zs*"));
    component.setFileName(QDir::toNativeSeparators(dir.filePath(QStringLiteral("mario.zst"))));

    // Both runs use the same component, so their order matters: the cancelled one must leave the
    // name set above, and the confirmed one then replaces it.
    const struct {
        bool confirm;
        QString fileNameAfter;
    } runs[] = {
        {false, QDir::toNativeSeparators(dir.filePath(QStringLiteral("mario.zst")))},
        {true, QDir::toNativeSeparators(chosen)},
    };
    for (const auto& run : runs) {
        bool checked = false;
        OnNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            // The checks below need Qt's own dialog; a native one would have no child widgets to
            // look up.
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->parentWidget(), &owner);
            EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
            EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
            EXPECT_EQ(dialog->defaultSuffix(), QString());
            EXPECT_TRUE(dialog->isSizeGripEnabled());
            // It starts in the folder of the last name.
            EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
            auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            ASSERT_NE(combo, nullptr);
            // Only the description shows. The converted pattern group that qtNameFilters appends,
            // "(*.[zZ][sS]*)", is hidden from the user.
            EXPECT_EQ(combo->currentText(), QStringLiteral("Αποθηκευμένα παιχνίδια ZSNES (*zs*)"));

            auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            ASSERT_NE(view, nullptr);
            QStringList shown;
            // Reads the list afresh at each call, because Qt's file model fills in the background.
            // The last reading stays in shown for the comparison below.
            const auto listShown = [&] {
                shown.clear();
                const QModelIndex root = view->rootIndex();
                for (int row = 0; row < view->model()->rowCount(root); ++row)
                    shown << view->model()->index(row, 0, root).data().toString();
                shown.sort();
                return shown.size() == 4;
            };
            // Runs the event loop until four rows are there or the time is up. If the filter lets
            // a fifth file through, the wait fails and the comparison after it prints the names.
            // Sorting by character code puts capitals first, so "MARIO.ZST" and "Yoshi.Zs9"
            // precede "mario.zs1".
            EXPECT_TRUE(QTest::qWaitFor(listShown));
            EXPECT_EQ(shown, (QStringList{QStringLiteral("MARIO.ZST"), QStringLiteral("Yoshi.Zs9"),
                                          QStringLiteral("mario.zs1"), QStringLiteral("mario.zst")}));
            checked = true;
            if (!run.confirm) {
                dialog->reject();
                return;
            }
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(chosen);
            // accept is protected in QFileDialog but public in QDialog. It is virtual, so the call
            // through the base class still runs QFileDialog's version.
            static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept checks the name
        });
        EXPECT_EQ(component.execute(), run.confirm);
        EXPECT_TRUE(checked);
        EXPECT_EQ(component.fileName(), run.fileNameAfter);
    }
}

// The dialog's own texts are Greek, like the program's, also under a Greek
// locale (for which Debian's Qt has no translation) and under others:
// labels, buttons, tool tips, column headers and the context menu.
TEST(OpenDialog, ItsOwnTextsAreGreek)
{
    TOpenDialog::resetTestHooks();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QWidget owner;
    TOpenDialog component(&owner);
    component.setFilter(QStringLiteral("Αποθηκευμένα παιχνίδια (*zs*)|*.zs*"));
    component.setFileName(QDir::toNativeSeparators(dir.filePath(QStringLiteral("mario.zst"))));

    // Labels are judged by their text and the other widgets by their tool tip, since these buttons
    // show only an icon. A missing widget is reported by name and yields an empty text, so the
    // remaining checks still run.
    const auto text = [](QWidget* dialog, const char* name) {
        QWidget* widget = dialog->findChild<QWidget*>(QLatin1String(name));
        if (!widget) {
            ADD_FAILURE() << "no " << name;
            return QString();
        }
        if (auto* label = qobject_cast<QLabel*>(widget))
            return label->text();
        return widget->toolTip();
    };
    // A missing action yields "no" and its name, so the failed comparison itself says which one
    // was not found.
    const auto action = [](QWidget* dialog, const char* name) {
        auto* found = dialog->findChild<QAction*>(QLatin1String(name));
        return found ? found->text() : QStringLiteral("no %1").arg(QLatin1String(name));
    };
    // A default-constructed QLocale is the current default, kept here so that it can be put back
    // after the loop.
    const QLocale before;
    for (const char* locale : {"el_GR", "en_US", "C"}) {
        SCOPED_TRACE(locale);
        QLocale::setDefault(QLocale(QLatin1String(locale)));
        bool checked = false;
        OnNextModal([&](QWidget* modal) {
            // Set first, so it proves only that the dialog came up; a failed check below is
            // reported on its own.
            checked = true;
            EXPECT_EQ(text(modal, "lookInLabel"), QStringLiteral("Αναζήτηση σε:"));
            EXPECT_EQ(text(modal, "fileNameLabel"), QStringLiteral("Όνομα &αρχείου:"));
            EXPECT_EQ(text(modal, "fileTypeLabel"), QStringLiteral("Αρχεία τύπου:"));
            EXPECT_EQ(text(modal, "backButton"), QStringLiteral("Πίσω"));
            EXPECT_EQ(text(modal, "forwardButton"), QStringLiteral("Εμπρός"));
            EXPECT_EQ(text(modal, "toParentButton"), QStringLiteral("Γονικός φάκελος"));
            EXPECT_EQ(text(modal, "newFolderButton"), QStringLiteral("Δημιουργία νέου φακέλου"));
            EXPECT_EQ(text(modal, "listModeButton"), QStringLiteral("Προβολή λίστας"));
            EXPECT_EQ(text(modal, "detailModeButton"), QStringLiteral("Προβολή λεπτομερειών"));
            auto* buttons = modal->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            ASSERT_NE(buttons, nullptr);
            QStringList buttonTexts;
            for (QAbstractButton* button : buttons->buttons())
                buttonTexts << button->text().remove(u'&');  // the shortcut's mark comes and goes
            // The button order depends on the platform's layout. Sorted, "Άκυρο" comes before
            // "Άνοιγμα", because κ precedes ν.
            buttonTexts.sort();
            EXPECT_EQ(buttonTexts, (QStringList{QStringLiteral("Άκυρο"), QStringLiteral("Άνοιγμα")}));
            auto* view = modal->findChild<QTreeView*>(QStringLiteral("treeView"));
            ASSERT_NE(view, nullptr);
            QStringList headers;
            // Headers are not sorted: their order is the order of the columns, and is part of what
            // is checked.
            for (int column = 0; column < view->model()->columnCount(); ++column)
                headers << view->model()->headerData(column, Qt::Horizontal).toString();
            EXPECT_EQ(headers, (QStringList{QStringLiteral("Όνομα"), QStringLiteral("Μέγεθος"), QStringLiteral("Τύπος"),
                                            QStringLiteral("Τροποποίηση")}));
            EXPECT_EQ(action(modal, "qt_rename_action"), QStringLiteral("&Μετονομασία"));
            EXPECT_EQ(action(modal, "qt_delete_action"), QStringLiteral("&Διαγραφή"));
            EXPECT_EQ(action(modal, "qt_show_hidden_action"), QStringLiteral("Εμφάνιση &κρυφών αρχείων"));
            EXPECT_EQ(action(modal, "qt_new_folder_action"), QStringLiteral("&Νέος φάκελος"));
            static_cast<QDialog*>(modal)->reject();
        });
        EXPECT_FALSE(component.execute());
        EXPECT_TRUE(checked);
    }
    // The default locale belongs to the whole process, so later tests would otherwise run under
    // the last one of the loop.
    QLocale::setDefault(before);
    // Once the dialog is gone, Qt's texts are its own again.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
}

// Before any name is set the dialog starts in its folder; its sidebar lists
// the places under their own names; its columns show names and sizes whole
// and the name column takes the width; no settings of Qt's are left behind.
TEST(OpenDialog, StartsInItsFolderWithNamedPlacesAndKeepsNoSettings)
{
    TOpenDialog::resetTestHooks();
    TMessageBox::resetTestHooks();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* folder : {"states", "mcs", "empty"})
        ASSERT_TRUE(QDir(dir.path()).mkpath(QString::fromLatin1(folder)));
    // Long enough that a name column of ordinary width would cut it off.
    const QString longName = QStringLiteral("Super Mario World (USA).0123456789abcdef0123456789abcdef.mc3");
    {
        // The inner block closes the file, so its full size is on disk before the dialog lists it.
        // 987654 bytes give the size column a text of several digits to fit.
        QFile file(dir.filePath(QStringLiteral("mcs/") + longName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(987654, 'x'));
    }

    QWidget owner;
    TOpenDialog component(&owner);
    component.setFilter(QStringLiteral("Όλα τα αρχεία (*)|*"));
    component.setDirectory(QDir::toNativeSeparators(dir.filePath(QStringLiteral("mcs"))));
    // The names differ from those of their folders, "states" and "mcs", so a sidebar that showed
    // folder names would be caught.
    component.setPlaces({{QStringLiteral("RetroArch"), dir.filePath(QStringLiteral("states"))},
                         {QStringLiteral("Mednafen"), dir.filePath(QStringLiteral("mcs"))}});

    bool checked = false;
    OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(dir.filePath(QStringLiteral("mcs"))).canonicalPath());

        auto* sidebar = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
        ASSERT_NE(sidebar, nullptr);
        QStringList names;
        for (int row = 0; row < sidebar->model()->rowCount(); ++row)
            names << sidebar->model()->index(row, 0).data().toString();
        // Qt may list entries of its own above the places, so only the last two rows are compared,
        // in the order they were set.
        ASSERT_GE(names.size(), 2);
        EXPECT_EQ(names.mid(names.size() - 2), (QStringList{"RetroArch", "Mednafen"}));

        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) == 1; }));
        // A plain QModelIndex holds only while the model stays as it is. This one is last used
        // before the folder changes further down.
        const QModelIndex row = view->model()->index(0, 0, view->rootIndex());
        // The view sizes its columns once it has laid out its rows.
        const auto fits = [&] {
            // Compares each column with the bare width of its text in the view's font, without
            // margins, so it is the least width at which nothing is cut off.
            for (int column = 0; column < 4; ++column)
                if (view->columnWidth(column) <
                    view->fontMetrics().horizontalAdvance(row.siblingAtColumn(column).data().toString()))
                    return false;
            return true;
        };
        (void)QTest::qWaitFor(fits);
        // The result of the wait is dropped on purpose: after a timeout this loop names the column
        // that is too narrow and its text.
        for (int column = 0; column < 4; ++column) {
            const QModelIndex cell = row.siblingAtColumn(column);
            EXPECT_GE(view->columnWidth(column), view->fontMetrics().horizontalAdvance(cell.data().toString()))
                << column << ' ' << cell.data().toString().toStdString();
        }
        // A wider window widens the columns: together they fill the view.
        const int nameWidth = view->columnWidth(0), dateWidth = view->columnWidth(3);
        // The old widths were taken just before this. Of the 600 extra pixels the name column must
        // gain some and the date column none.
        dialog->resize(dialog->width() + 600, dialog->height());
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->columnWidth(0) > nameWidth; }));
        // The columns together are exactly as wide as the visible area: no gap on the right and
        // nothing to scroll sideways.
        EXPECT_EQ(view->header()->length(), view->viewport()->width());
        EXPECT_EQ(view->columnWidth(3), dateWidth);
        EXPECT_GE(view->columnWidth(0), view->fontMetrics().horizontalAdvance(longName));

        // A folder typed and confirmed with Return leaves no completion list.
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        // Typing key by key, as a user would, sets the completer to work, which setText would not.
        // The two parts join to the path of "states".
        QTest::keyClicks(edit, dir.filePath(QStringLiteral("st")));
        QTest::keyClicks(edit, QStringLiteral("ates"));
        // Return on a folder's name goes into that folder and keeps the dialog open, so the
        // directory and the completion list can still be checked.
        QTest::keyClick(edit, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(),
                  QDir(dir.filePath(QStringLiteral("states"))).canonicalPath());
        // The popup is reached through the completer, so there has to be one before its visibility
        // can be asked.
        ASSERT_NE(edit->completer(), nullptr);
        EXPECT_FALSE(edit->completer()->popup()->isVisible());
        checked = true;
        // Return did not end the dialog, so it is cancelled here, and execute returns false.
        dialog->reject();
    });
    EXPECT_FALSE(component.execute());
    EXPECT_TRUE(checked);
    // The two paths differ when the configuration folder is set to somewhere other than ~/.config.
    // The check is for absence, so it also fails if such a file was there before the test.
    for (const QString& settings :
         {QDir::homePath() + QStringLiteral("/.config/QtProject.conf"),
          QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/QtProject.conf")})
        EXPECT_FALSE(QFile::exists(settings)) << settings.toStdString();
}
