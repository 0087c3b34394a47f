#pragma once

#include <QPointer>
#include <QString>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "platform/Form.h"
#include "editor/Wording.h"
#include "state/OpenState.h"

class TOpenDialog;
class TfrmAbout;
class TFieldBoxes;
class TFileWatcher;
class QTimer;

namespace Ui {
class TfrmKestrove;
}


// The editor window: a view of the open state (SaveState::OpenState). It
// turns the controls' texts into values and back, runs the document's
// commands, asks its questions and shows what they did.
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
    // becomes the state file, the controls are enabled and the fields shown.
    // Opened any other way than by the dialog, the focus goes to the first
    // value box, where Return writes nothing.
    void OpenStateFile(const std::filesystem::path& FileName);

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
    // "Επαναφορά": after a question, puts the state back as it was before
    // the first write since it was opened.
    void cmdRestoreClick();

protected:
    // Typed edits not saved yet: asks before the window closes.
    void closeEvent(QCloseEvent* event) override;

private:
    // Opens name as the document (OpenStateFile); false when the user chose
    // none of its states.
    bool Open(const std::filesystem::path& name);
    // Shows the document's fields in the value controls (TFieldBoxes::Show).
    void LoadFields(bool keepFocused = false);
    // The changed controls' values, then the document's save, and what it
    // did shown.
    void SaveFields();
    void WriteFlag(SaveState::FlagId flag, const QString& confirmation);
    // The document's questions, in Greek.
    bool Ask(SaveState::Question question) const;
    // Shows which state is open, and a short note that goes after a while.
    void ShowState();
    void ShowNote(const QString& text);
    void ShowRestore();
    // The open file changed, was replaced, removed or renamed on disk.
    void StateFileChanged();

    std::unique_ptr<Ui::TfrmKestrove> ui;
    TOpenDialog* openDialog_;
    QPointer<TfrmAbout> about_;
    SaveState::OpenState state_;
    TFieldBoxes* boxes_ = nullptr;
    QTimer* noteTimer_;
    TFileWatcher* watcher_;
};
