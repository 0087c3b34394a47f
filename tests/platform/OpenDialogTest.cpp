// The open-file dialog: Qt's own dialog set up from the component, and the
// dialog seam's answers.
#include "platform/DialogSeam.h"
#include "platform/OpenDialog.h"
#include "tests/platform/PlatformTest.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

TEST(OpenDialog, TheSeamAnswersAndTheNameIsTakenOnlyWhenConfirmed)
{
    DialogSeam::reset();
    TOpenDialog dialog;
    DialogSeam::setNextCancel();
    EXPECT_FALSE(dialog.execute());
    EXPECT_EQ(dialog.fileName(), QString());

    DialogSeam::setNextFileName(QStringLiteral("/saves/mario.zst"));
    EXPECT_TRUE(dialog.execute());
    EXPECT_EQ(dialog.fileName(), QStringLiteral("/saves/mario.zst"));

    DialogSeam::setNextCancel();
    EXPECT_FALSE(dialog.execute());
    EXPECT_EQ(dialog.fileName(), QStringLiteral("/saves/mario.zst"));
    DialogSeam::reset();
}

TEST(OpenDialog, FilterShowsTheDescriptionAndMatchesIgnoringCase)
{
    const QString filter = QStringLiteral("Αποθηκευμένα παιχνίδια ZSNES (*zs*)|*.zs*");
    EXPECT_EQ(TOpenDialog::qtNameFilters(filter),
              QStringList{QStringLiteral("Αποθηκευμένα παιχνίδια ZSNES (*zs*) (*.[zZ][sS]*)")});
    EXPECT_EQ(TOpenDialog::qtNameFilters(QStringLiteral("States|*.zs*;*.ZST|All|*")),
              (QStringList{QStringLiteral("States (*.[zZ][sS]* *.[zZ][sS][tT])"), QStringLiteral("All (*)")}));
}

TEST(OpenDialog, ExecuteShowsQtsDialogSetUpFromTheComponent)
{
    DialogSeam::reset();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"mario.zst", "mario.zs1", "MARIO.ZST", "Yoshi.Zs9", "zsnes.cfg", "mario.srm", "notes.txt"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString chosen = dir.filePath(QStringLiteral("Yoshi.Zs9"));

    QWidget owner;
    TOpenDialog component(&owner);
    component.setFilter(QStringLiteral("Αποθηκευμένα παιχνίδια ZSNES (*zs*)|*.zs*"));
    component.setFileName(QDir::toNativeSeparators(dir.filePath(QStringLiteral("mario.zst"))));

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
            EXPECT_EQ(combo->currentText(), QStringLiteral("Αποθηκευμένα παιχνίδια ZSNES (*zs*)"));

            auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            ASSERT_NE(view, nullptr);
            QStringList shown;
            const auto listShown = [&] {
                shown.clear();
                const QModelIndex root = view->rootIndex();
                for (int row = 0; row < view->model()->rowCount(root); ++row)
                    shown << view->model()->index(row, 0, root).data().toString();
                shown.sort();
                return shown.size() == 4;
            };
            EXPECT_TRUE(QTest::qWaitFor(listShown));
            EXPECT_EQ(shown, (QStringList{QStringLiteral("MARIO.ZST"), QStringLiteral("Yoshi.Zs9"),
                                          QStringLiteral("mario.zs1"), QStringLiteral("mario.zst")}));
            checked = true;
            if (!run.confirm) {
                dialog->reject();
                return;
            }
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(chosen);
            static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept checks the name
        });
        EXPECT_EQ(component.execute(), run.confirm);
        EXPECT_TRUE(checked);
        EXPECT_EQ(component.fileName(), run.fileNameAfter);
    }
}
