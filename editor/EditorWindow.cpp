#include "editor/EditorWindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QShortcut>
#include <QStandardItemModel>
#include <QTime>
#include <QTimer>
#include <functional>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "editor/About.h"
#include "editor/StateFolders.h"
#include "editor/Wording.h"
#include "editor/StateLabel.h"
#include "platform/ChoiceDialog.h"
#include "platform/Command.h"
#include "editor/FieldBoxes.h"
#include "platform/FileDrop.h"
#include "platform/FileName.h"
#include "platform/FileWatcher.h"
#include "platform/FlatButton.h"
#include "platform/FlatComboBox.h"
#include "platform/FlatSpinEdit.h"
#include "platform/GradientCaption.h"
#include "platform/IntText.h"
#include "platform/MessageBoxes.h"
#include "platform/OpenDialog.h"
#include "state/Backups.h"
#include "state/BatterySave.h"
#include "state/StreamErrors.h"
#include "ui_EditorWindow.h"

namespace {

using SaveState::FieldId;
using SaveState::Outcome;

// How long a note stays under the state's name.
constexpr int NoteMilliseconds = 6000;

QString TimeOfDay()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}

const QString NothingWritten = QStringLiteral("Δεν γράφτηκε τίποτα.");

}  // namespace

const QString TfrmKestrove::StateFilter = StateFileFilter();

TfrmKestrove::TfrmKestrove(QWidget* parent)
    : TForm(parent), ui(std::make_unique<Ui::TfrmKestrove>()), openDialog_(new TOpenDialog(this)),
      noteTimer_(new QTimer(this)),
      watcher_(new TFileWatcher(QStringLiteral("fswStateFile"), this))
{
    ui->setupUi(clientArea());
    boxes_ = new TFieldBoxes(ui.get(), this);
    setObjectName(QStringLiteral("frmKestrove"));
    fixClientSize();
    fitLabels();
    gradientCaption()->setStartColor(QColor(0, 255, 0));  // lime
    centerOnScreen();

    openDialog_->setObjectName(QStringLiteral("cdcLoadZST"));
    openDialog_->setFilter(StateFilter);

    // A state file dropped anywhere on the window opens, value boxes
    // included; plain text dropped on a value box is still typed into it.
    connect(new TFileDrop(this), &TFileDrop::dropped, this,
            [this](const std::filesystem::path& file) { RunCommand([this, &file] { OpenStateFile(file); }); });
    // The value boxes; one a watcher's reload left as it was is brought up
    // to date once it is left.
    connect(boxes_, &TFieldBoxes::staleBoxLeft, this, [this] { LoadFields(); });

    connectCommand(ui->cmdLoad, &TFlatButton::clicked, this, &TfrmKestrove::cmdLoadClick);
    connectCommand(ui->cmdSave, &TFlatButton::clicked, this, &TfrmKestrove::cmdSaveClick);
    connectCommand(ui->cmdGreenBlocks, &TFlatButton::clicked, this, &TfrmKestrove::cmdGreenBlocksClick);
    connectCommand(ui->cmdYellowBlocks, &TFlatButton::clicked, this, &TfrmKestrove::cmdYellowBlocksClick);
    connectCommand(ui->cmdBlueBlocks, &TFlatButton::clicked, this, &TfrmKestrove::cmdBlueBlocksClick);
    connectCommand(ui->cmdRedBlocks, &TFlatButton::clicked, this, &TfrmKestrove::cmdRedBlocksClick);
    connectCommand(ui->cmdSaveGame, &TFlatButton::clicked, this, &TfrmKestrove::cmdSaveGameClick);
    connectCommand(ui->cmdAbout, &TFlatButton::clicked, this, &TfrmKestrove::cmdAboutClick);
    connectCommand(ui->cmdClose, &TFlatButton::clicked, this, &TfrmKestrove::cmdCloseClick);
    connectCommand(ui->cmdRestore, &TFlatButton::clicked, this, &TfrmKestrove::cmdRestoreClick);

    // The keys every editor has, each doing what its button does (the
    // button takes the focus first, as a click gives it).
    // A platform with no key of its own to quit (Windows: Alt+F4 closes
    // the window anyway) gets Ctrl+Q.
    const QList<QKeySequence> quit = QKeySequence::keyBindings(QKeySequence::Quit);
    const std::pair<QKeySequence, TFlatButton*> keys[] = {
        {QKeySequence(QKeySequence::Save), ui->cmdSave},
        {QKeySequence(QKeySequence::Open), ui->cmdLoad},
        {quit.isEmpty() ? QKeySequence(Qt::CTRL | Qt::Key_Q) : quit.first(), ui->cmdClose}};
    for (const auto& [key, button] : keys) {
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, button, [button] {
            if (!button->isEnabled())
                return;
            button->setFocus(Qt::ShortcutFocusReason);
            button->click();
        });
    }

    // Another program's change to the open file.
    connect(watcher_, &TFileWatcher::changed, this, &TfrmKestrove::StateFileChanged);

    noteTimer_->setObjectName(QStringLiteral("tmrNote"));
    noteTimer_->setSingleShot(true);
    noteTimer_->setInterval(NoteMilliseconds);
    connect(noteTimer_, &QTimer::timeout, ui->lblNote, &QLabel::clear);
    ui->lblState->setTextFormat(Qt::PlainText);
    ui->lblNote->setTextFormat(Qt::PlainText);
}


TfrmKestrove::~TfrmKestrove() = default;

void TfrmKestrove::setAboutForm(TfrmAbout* about)
{
    about_ = about;
}

TOpenDialog* TfrmKestrove::cdcLoadZST() const
{
    return openDialog_;
}

const std::filesystem::path& TfrmKestrove::stateFile() const
{
    return state_.fileName();
}

void TfrmKestrove::cmdLoadClick()
{
    // Before anything is opened in this run, the dialog starts in the folder
    // last opened, or an emulator's; the emulators' folders are in its
    // sidebar.
    QList<TOpenDialog::Place> places;
    for (const StateFolder& folder : EmulatorStateFolders())
        places << TOpenDialog::Place{folder.emulator, folder.path};
    openDialog_->setPlaces(places);
    openDialog_->setDirectory(StartFolder());
    if (!openDialog_->execute())
        return;
    // A text that names no file exactly (a name byte Qt could not decode)
    // is refused as a file that cannot be opened.
    const QString chosen = openDialog_->fileName();
    const std::optional<std::filesystem::path> name = NativeFileName(chosen);
    if (!name)
        throw EFOpenError("Cannot open file " + chosen.toStdString());
    Open(*name);
}

void TfrmKestrove::OpenStateFile(const std::filesystem::path& FileName)
{
    if (!Open(FileName))
        return;
    // The first value box the file lets the player change ("Ζωές" in a
    // state, the levels passed in a battery save).
    for (QWidget* box : {ui->txtLives, ui->txtCoins, ui->txtNumOfLevelsComp})
        if (box->isEnabled()) {
            box->setFocus(Qt::OtherFocusReason);
            return;
        }
}

bool TfrmKestrove::Open(const std::filesystem::path& name)
{
    // The next Open starts here, also when this file is refused.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(name, error);
    openDialog_->setFileName(DisplayFileName(error || name.empty() ? name : absolute));

    // A file of several states: the user chooses one, the last written
    // first in line.
    const auto choose = [this, &name](const std::vector<std::string>& entries, std::size_t current,
                                      const std::vector<std::uint8_t>& exits) -> std::optional<std::size_t> {
        // A battery save's files as the game's file-select screen names
        // them, with their exits counts.
        QStringList names;
        for (std::size_t i = 0; i < entries.size(); ++i)
            names << (i < exits.size() ? QStringLiteral("Αρχείο %1 (%2)")
                                             .arg(QString::fromStdString(entries[i]))
                                             .arg(exits[i])
                                       : EntryName(QString::fromStdString(entries[i])));
        const std::optional<int> chosen =
            ShowChoice(QStringLiteral("Το αρχείο %1 έχει %2 αποθηκευμένα παιχνίδια. Ποιο να ανοίξει;")
                           .arg(DisplayFileName(name.filename()))
                           .arg(entries.size()),
                       names, static_cast<int>(current), QStringLiteral("Άνοιγμα"), QStringLiteral("Άκυρο"), this);
        if (!chosen)
            return std::nullopt;
        return static_cast<std::size_t>(*chosen);
    };
    // Once the file is the document: the controls are enabled, then the
    // fields loaded; a load that fails part-way leaves the fields read
    // before the failure shown.
    const auto opened = [this] {
        // Enabled in this order; nothing is disabled again for the rest of the run.
        const std::initializer_list<QWidget*> controls{
            ui->txtLives,      ui->txtCoins,        ui->txtBrightness, ui->txtNumOfLevelsComp,
            ui->txtTime,       ui->cbSpareItem,     ui->cbMarioType,   ui->txtBonusGameAmount,
            ui->cbYoshi,       ui->cmdSave,         ui->cmdRedBlocks,  ui->cmdGreenBlocks,
            ui->cmdBlueBlocks, ui->cmdYellowBlocks, ui->cmdSaveGame};
        for (QWidget* control : controls)
            control->setEnabled(true);
        ShowRestore();
        ShowState();
        ShowNote({});
        watcher_->watch(DisplayFileName(state_.fileName()));
        RememberStateFolder(QFileInfo(DisplayFileName(state_.fileName())).absolutePath());
    };
    bool loading = false;
    bool done = false;
    try {
        Worded([&] { done = state_.Open(name, choose, [&] { opened(); loading = true; }); }, true);
    } catch (...) {
        if (loading)
            LoadFields();
        throw;
    }
    if (done)
        LoadFields();
    return done;
}

void TfrmKestrove::cmdSaveClick()
{
    SaveFields();
}

void TfrmKestrove::cmdGreenBlocksClick()
{
    WriteFlag(SaveState::FlagId::GreenBlocks, QStringLiteral("Τα πράσινα block ενεργοποιήθηκαν "));
}

void TfrmKestrove::cmdYellowBlocksClick()
{
    WriteFlag(SaveState::FlagId::YellowBlocks, QStringLiteral("Τα κίτρινα block ενεργοποιήθηκαν  "));
}

void TfrmKestrove::cmdBlueBlocksClick()
{
    WriteFlag(SaveState::FlagId::BlueBlocks, QStringLiteral(" Τα μπλε block ενεργοποιήθηκαν  "));
}

void TfrmKestrove::cmdRedBlocksClick()
{
    WriteFlag(SaveState::FlagId::RedBlocks, QStringLiteral("Τα κόκκινα block ενεργοποιήθηκα"));
}

void TfrmKestrove::cmdSaveGameClick()
{
    WriteFlag(SaveState::FlagId::SaveDialog, QStringLiteral("Εμφάνιση διαλόγου."));
}

// A one-shot flag is written at once and confirmed; pending edits are
// neither saved nor discarded, and nothing is reloaded. A failed write
// shows its error instead of the confirmation.
void TfrmKestrove::WriteFlag(SaveState::FlagId flag, const QString& confirmation)
{
    Outcome outcome = Outcome::NothingToWrite;
    Worded([&] { outcome = state_.WriteFlag(flag, [this](SaveState::Question question) { return Ask(question); }); });
    ShowRestore();
    if (outcome == Outcome::Written)
        ShowMessage(confirmation);
    else if (outcome == Outcome::NotOnMap)
        ShowMessage(QStringLiteral("Το παιχνίδι ανοίγει το παράθυρο αποθήκευσης μόνο στον χάρτη. Δεν γράφτηκε τίποτα."));
    else
        ShowNote(NothingWritten);
}

bool TfrmKestrove::Ask(SaveState::Question question) const
{
    return ShowQuestion(QuestionText(question, state_.fileName()), QStringLiteral("Ναι"), QStringLiteral("Όχι"));
}

void TfrmKestrove::cmdAboutClick()
{
    if (!about_)
        return;
    about_->centerOn(this);
    about_->showModal();
}

void TfrmKestrove::cmdCloseClick()
{
    close();
}

void TfrmKestrove::LoadFields(bool keepFocused)
{
    boxes_->Show(state_, keepFocused);
}

void TfrmKestrove::SaveFields()
{
    const SaveState::FieldValues values = boxes_->ChangedValues();
    Outcome outcome = Outcome::NothingToWrite;
    try {
        Worded([&] { outcome = state_.Save(values, [this](SaveState::Question question) { return Ask(question); }); });
    } catch (const SaveState::EReplaced&) {
        // Replaced during the save: the window shows what the name leads to now.
        LoadFields();
        ShowRestore();
        throw;
    }
    ShowRestore();
    switch (outcome) {
    case Outcome::Written:
        LoadFields();
        ShowNote(QStringLiteral("Αποθηκεύτηκε στις %1.").arg(TimeOfDay()));
        break;
    case Outcome::NothingToWrite:
        LoadFields();
        ShowNote(QStringLiteral("Καμία αλλαγή· δεν γράφτηκε τίποτα."));
        break;
    case Outcome::KeptNewer:
        // The file's newer values shown instead: the edits are gone.
        LoadFields();
        break;
    case Outcome::Declined:
    case Outcome::NotOnMap:
        // Nothing written: the edits stay, and the close still asks.
        ShowNote(NothingWritten);
        break;
    }
}

void TfrmKestrove::cmdRestoreClick()
{
    Outcome outcome = Outcome::NothingToWrite;
    Worded([&] { outcome = state_.Restore([this](SaveState::Question question) { return Ask(question); }); });
    if (outcome != Outcome::Written)
        return;
    ShowState();
    LoadFields();
    ShowNote(QStringLiteral("Το αρχείο επανήλθε στις %1.").arg(TimeOfDay()));
}

// "Επαναφορά" is usable once Kestrove wrote into the open file; its tool
// tip names where the backups are.
void TfrmKestrove::ShowRestore()
{
    ui->cmdRestore->setEnabled(state_.canRestore());
    QString folder;
    try {
        folder = QDir::toNativeSeparators(DisplayFileName(SaveState::Backups::FolderOf(state_.fileName())));
    } catch (const std::exception&) {
    }
    ui->cmdRestore->setToolTip(folder.isEmpty() ? QString()
                                                : QStringLiteral("Αντίγραφα ασφαλείας: %1").arg(folder));
}

// --- What the player sees of the open state -------------------------------

void TfrmKestrove::ShowState()
{
    ShowStateOn(ui->lblState, state_);
}

void TfrmKestrove::ShowNote(const QString& text)
{
    ui->lblNote->setText(ui->lblNote->fontMetrics().elidedText(text, Qt::ElideRight, ui->lblNote->width()));
    ui->lblNote->setToolTip(text);
    if (text.isEmpty())
        noteTimer_->stop();
    else
        noteTimer_->start();
}

void TfrmKestrove::closeEvent(QCloseEvent* event)
{
    if (boxes_->edited() && state_.isOpen() &&
        !ShowQuestion(QStringLiteral("Οι αλλαγές δεν αποθηκεύτηκαν. Να κλείσει το Kestrove;"), QStringLiteral("Ναι"),
                      QStringLiteral("Όχι"))) {
        event->ignore();
        return;
    }
    TForm::closeEvent(event);
}

void TfrmKestrove::StateFileChanged()
{
    if (!state_.isOpen())
        return;
    switch (state_.Refresh(boxes_->edited())) {
    case SaveState::DiskChange::None:
        break;
    case SaveState::DiskChange::Reloaded:
        LoadFields(true);
        ShowNote(QStringLiteral("Το αρχείο άλλαξε· νέες τιμές (%1).").arg(TimeOfDay()));
        break;
    case SaveState::DiskChange::Pending:
        ShowNote(QStringLiteral("Το αρχείο άλλαξε· η Αποθήκευση θα ρωτήσει."));
        break;
    case SaveState::DiskChange::Gone:
        ShowNote(QStringLiteral("Το αρχείο διαγράφηκε ή μετονομάστηκε."));
        break;
    case SaveState::DiskChange::Unreadable:
        ShowNote(QStringLiteral("Το αρχείο άλλαξε και δεν διαβάζεται τώρα."));
        break;
    }
}

