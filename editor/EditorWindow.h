#pragma once

#include <QPointer>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/Form.h"
#include "state/FieldTransfer.h"

namespace SaveState {
class CommandFile;
}

class TOpenDialog;
class TfrmAbout;
class QMimeData;
class QFileSystemWatcher;
class QTimer;

namespace Ui {
class TfrmKestrove;
}

// A file that is no save state Kestrove knows was offered as the state file:
// "Το αρχείο <name> δεν είναι αποθηκευμένο παιχνίδι SNES που γνωρίζει το Kestrove".
class ENotASaveState : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The editor window: shows the fields of one save state and offers the
// commands. The controls themselves are the editing state.
class TfrmKestrove : public TForm {
    Q_OBJECT

public:
    explicit TfrmKestrove(QWidget* parent = nullptr);
    ~TfrmKestrove() override;

    // The About window cmdAboutClick shows (owned by the application).
    void setAboutForm(TfrmAbout* about);

    // The open-file dialog component. It remembers the file last chosen,
    // where the next Open starts.
    TOpenDialog* cdcLoadZST() const;

    // The state file every command works on: empty until the first Open of
    // a file that is a save state.
    const std::filesystem::path& stateFile() const;

    // Opens FileName as a confirmed Open of it does: the Open dialog will
    // start there; a file that is not a save state is refused
    // (ENotASaveState) and the state file stays as it was; otherwise it
    // becomes the state file, the controls are enabled and LoadFields runs.
    void OpenStateFile(const std::filesystem::path& FileName);

    // Checks every value control and the file, asks before overwriting bytes
    // another program changed since they were loaded, writes the values into
    // the state file, all or nothing, and reloads. One open of the file
    // serves the whole save.
    void SaveFields(const std::filesystem::path& FileName);

    // The Open dialog's filter: every state Kestrove knows first, then each
    // emulator's, then every file.
    static const QString StateFilter;

public slots:
    void cmdLoadClick();
    void cmdSaveClick();
    void cmdGreenBlocksClick();
    void cmdYellowBlocksClick();
    void cmdBlueBlocksClick();
    void cmdRedBlocksClick();
    void cmdSaveGameClick();
    void cmdAboutClick();
    void cmdCloseClick();
    // "Επαναφορά": after a question, puts the state file back as it was
    // before the first write since it was opened.
    void cmdRestoreClick();

protected:
    // Typed edits not saved yet: asks before the window closes.
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void WriteFlag(SaveState::FlagId flag, const QString& confirmation);
    bool ConfirmGame(SaveState::CommandFile& file);
    // Fills every value control from the file and keeps the bytes read.
    void LoadFields(SaveState::CommandFile& file);
    // Shows the bytes last loaded or saved in the value controls.
    void ShowFields();

    // Before a command writes into the held file: the first write since the
    // file was opened is preceded by a backup of it (EBackupError, and
    // nothing written, when it cannot be made).
    void BeforeWrite(SaveState::CommandFile& file);
    // Shows which state is open, and a short note that goes after a while.
    void ShowState(const SaveState::CommandFile& file);
    void ShowNote(const QString& text);
    // The open file changed, was replaced, removed or renamed on disk.
    void StateFileChanged();
    void WatchStateFile();
    // Loads the fields as the result of a command, not as an edit.
    void Reload(SaveState::CommandFile& file);

    std::unique_ptr<Ui::TfrmKestrove> ui;
    TOpenDialog* openDialog_;
    QPointer<TfrmAbout> about_;
    std::filesystem::path stateFile_;
    // The field bytes as the window last loaded or saved them.
    SaveState::FieldBytes loaded_;
    // What each control showed after that load or save (the time under its
    // first digit; a list's item index; the brightness box's text): a
    // control that still shows it is not written.
    std::map<SaveState::FieldId, QString> shown_;
    // Writing into this file was allowed: it looks like a state of the game,
    // or the user said yes although it does not.
    bool gameConfirmed_ = false;
    // The state file as it was before Kestrove's first write since it was
    // opened; empty until that write.
    std::vector<std::uint8_t> original_;
    // A command wrote into the file (set by BeforeWrite).
    bool wrote_ = false;
    // A value was typed or chosen since the fields were last loaded.
    bool edited_ = false;
    bool loading_ = false;
    QTimer* noteTimer_;
    QFileSystemWatcher* watcher_ = nullptr;
};

// The one local file a drag carries, as the system names it; an empty path
// when the drag carries anything else (several files, a folder, a remote
// address, no file at all).
std::filesystem::path DroppedFile(const QMimeData* data);
