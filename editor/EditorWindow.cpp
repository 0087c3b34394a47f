#include "editor/EditorWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScopeGuard>
#include <QTime>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <optional>
#include <system_error>
#include <vector>

#include "editor/About.h"
#include "editor/Backups.h"
#include "editor/StateFolders.h"
#include "editor/StateLabel.h"
#include "platform/ChoiceDialog.h"
#include "platform/Command.h"
#include "platform/FileName.h"
#include "platform/FlatButton.h"
#include "platform/FlatComboBox.h"
#include "platform/FlatSpinEdit.h"
#include "platform/GradientCaption.h"
#include "platform/IntText.h"
#include "platform/MessageBoxes.h"
#include "platform/OpenDialog.h"
#include "state/CommandFile.h"
#include "state/FieldTransfer.h"
#include "state/GameCheck.h"
#include "state/GameCopies.h"
#include "state/SaveStateLayout.h"
#include "state/StreamErrors.h"
#include "ui_EditorWindow.h"

namespace {

using SaveState::CommandFile;
using SaveState::FieldId;

[[noreturn]] void ThrowNotASaveState(const std::filesystem::path& fileName)
{
    throw ENotASaveState(QStringLiteral("Το αρχείο %1 δεν είναι αποθηκευμένο παιχνίδι SNES που γνωρίζει το Kestrove")
                             .arg(DisplayFileName(fileName))
                             .toStdString());
}

// Opens the state file for one command: a file that is no state Kestrove
// knows (an archive or a script with a state's name, a truncated state,
// something swapped in since) is refused, and nothing is read from or
// written into it.
std::unique_ptr<CommandFile> OpenCommandFile(const std::filesystem::path& fileName, CommandFile::Access access,
                                             std::optional<std::size_t> entry = std::nullopt)
{
    try {
        return std::make_unique<CommandFile>(fileName, access, entry);
    } catch (const SaveState::ENotAState&) {
        ThrowNotASaveState(fileName);
    }
}

// Another file took the state's name while the question was open: the save
// is refused, nothing written.
class EChangedDuringQuestion : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The same refusal where a held file's content is no longer a state, and
// the truth where the name now leads to another file.
void Reacquire(CommandFile& file)
{
    try {
        file.Reacquire();
    } catch (const SaveState::ENotAState&) {
        ThrowNotASaveState(file.fileName());
    } catch (const SaveState::EReplaced&) {
        throw EChangedDuringQuestion(QStringLiteral("Το αρχείο %1 άλλαξε όσο ήταν ανοιχτή η ερώτηση.")
                                         .arg(DisplayFileName(file.fileName()))
                                         .toStdString());
    }
}

// The chosen state is no longer in the file that held it.
class EEntryGone : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file at the state named name: as it is when that is its current
// state, else opened again where the state stands now (the emulator wrote
// the file anew since; bsnes puts the state it writes last); nullptr when
// the file no longer holds it.
std::unique_ptr<CommandFile> AtEntryNamed(std::unique_ptr<CommandFile> file, CommandFile::Access access,
                                          const std::string& name)
{
    const std::vector<std::string> entries = file->entries();
    if (file->entry() < entries.size() && entries[file->entry()] == name)
        return file;
    const auto found = std::find(entries.begin(), entries.end(), name);
    if (found == entries.end())
        return nullptr;
    const std::filesystem::path fileName = file->fileName();
    file.reset();
    return OpenCommandFile(fileName, access, static_cast<std::size_t>(found - entries.begin()));
}

// How long a note stays under the state's name.
constexpr int NoteMilliseconds = 6000;

QString TimeOfDay()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}

}  // namespace

const QString TfrmKestrove::StateFilter = QStringLiteral(
    "Αποθηκευμένα παιχνίδια "
    "SNES|*.zs*;*.[0-9][0-9][0-9];*.frz;*.oops;*.undo;*.state;*.state[0-9];*.state[0-9][0-9];*.state[0-9][0-9][0-9];"
    "*.state.auto;*.mc[0-9];*.mca;*.bsz;*.bst;*.bs[1-9];*.bsu;*.blu;*.mss"
    "|Αποθηκευμένα παιχνίδια ZSNES (*zs*)|*.zs*"
    "|Αποθηκευμένα παιχνίδια Snes9x (*.000-*.999, *.frz, *.oops, *.undo)|*.[0-9][0-9][0-9];*.frz;*.oops;*.undo"
    "|Αποθηκευμένα παιχνίδια RetroArch (*.state*)|*.state;*.state[0-9];*.state[0-9][0-9];*.state[0-9][0-9][0-9];"
    "*.state.auto"
    "|Αποθηκευμένα παιχνίδια Mednafen (*.mc0-*.mc9, *.mca)|*.mc[0-9];*.mca"
    "|Αποθηκευμένα παιχνίδια bsnes (*.bsz, *.bst)|*.bsz;*.bst"
    "|Αποθηκευμένα παιχνίδια higan (*.bst)|*.bst"
    "|Αποθηκευμένα παιχνίδια ares (*.bs1-*.bs9, *.bsu, *.blu)|*.bs[1-9];*.bsu;*.blu"
    "|Αποθηκευμένα παιχνίδια Mesen (*.mss)|*.mss"
    "|Όλα τα αρχεία (*)|*");

std::filesystem::path DroppedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return {};
    const std::optional<std::filesystem::path> named = NativeFileName(urls.first());
    if (!named)
        return {};
    const std::filesystem::path& file = *named;
    std::error_code error;
    if (std::filesystem::is_directory(file, error))
        return {};
    return file;
}

TfrmKestrove::TfrmKestrove(QWidget* parent)
    : TForm(parent), ui(std::make_unique<Ui::TfrmKestrove>()), openDialog_(new TOpenDialog(this)),
      noteTimer_(new QTimer(this))
{
    ui->setupUi(clientArea());
    setObjectName(QStringLiteral("frmKestrove"));
    fixClientSize();
    fitLabels();
    gradientCaption()->setStartColor(QColor(0, 255, 0));  // lime
    centerOnScreen();

    openDialog_->setObjectName(QStringLiteral("cdcLoadZST"));
    openDialog_->setFilter(StateFilter);

    // A state file dropped anywhere on the window opens, value boxes
    // included; plain text dropped on a value box is still typed into it.
    setAcceptDrops(true);
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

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

    // A value typed or chosen by the user is an edit; one the window fills
    // in is not.
    for (QLineEdit* box : clientArea()->findChildren<QLineEdit*>())
        connect(box, &QLineEdit::textEdited, this, [this] { edited_ = true; });
    for (TFlatComboBox* list : {ui->cbMarioType, ui->cbYoshi, ui->cbSpareItem})
        connect(list, &QComboBox::activated, this, [this] { edited_ = true; });
    // A closed list keeps its width, narrower than its longest item
    // ("Ραγισμένο γκρι αυγό (BeanStalk)"): the whole text it shows is its
    // tool tip, and a chosen item shows from its start.
    for (TFlatComboBox* list : {ui->cbMarioType, ui->cbYoshi, ui->cbSpareItem}) {
        list->setToolTip(list->currentText());
        connect(list, &QComboBox::editTextChanged, list, [list](const QString& text) { list->setToolTip(text); });
        connect(list, &QComboBox::activated, list, [list] { list->lineEdit()->setCursorPosition(0); });
    }
    connect(ui->txtBrightness, &TFlatSpinEditInteger::valueChanged, this, [this] { edited_ = edited_ || !loading_; });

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
    return stateFile_;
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
    OpenStateFile(*name);
}

void TfrmKestrove::OpenStateFile(const std::filesystem::path& Name)
{
    // Kept absolute: the Open dialog and every later command find the same
    // file whatever the current folder is.
    std::error_code error;
    std::filesystem::path FileName = std::filesystem::absolute(Name, error);
    if (error || Name.empty())
        FileName = Name;
    // The next Open starts here, also when this file is refused.
    openDialog_->setFileName(DisplayFileName(FileName));
    // The check and the load read the one file the name led to.
    std::unique_ptr<CommandFile> file = OpenCommandFile(FileName, CommandFile::Access::Read);
    // A file of several states: the user chooses one, the last written
    // first in line. The file is let go while the list is open.
    std::optional<std::size_t> entry;
    std::string entryName;
    if (const std::vector<std::string> entries = file->entries(); entries.size() > 1) {
        QStringList names;
        for (const std::string& name : entries)
            names << EntryName(QString::fromStdString(name));
        const int current = static_cast<int>(file->entry());
        file.reset();
        const std::optional<int> chosen =
            ShowChoice(QStringLiteral("Το αρχείο %1 έχει %2 αποθηκευμένα παιχνίδια. Ποιο να ανοίξει;")
                           .arg(DisplayFileName(FileName.filename()))
                           .arg(entries.size()),
                       names, current, QStringLiteral("Άνοιγμα"), QStringLiteral("Άκυρο"), this);
        if (!chosen)
            return;
        entryName = entries[static_cast<std::size_t>(*chosen)];
        entry = static_cast<std::size_t>(*chosen);
        // Rewritten meanwhile, the file may hold its states in another order.
        file = AtEntryNamed(OpenCommandFile(FileName, CommandFile::Access::Read, entry), CommandFile::Access::Read,
                            entryName);
        if (!file)
            throw EEntryGone(QStringLiteral("Το αρχείο %1 άλλαξε και δεν έχει πια το αποθηκευμένο παιχνίδι «%2».")
                                 .arg(DisplayFileName(FileName), names[*chosen])
                                 .toStdString());
        entry = file->entry();
    }
    stateFile_ = FileName;
    entry_ = entry;
    entryName_ = entryName;
    gameConfirmed_ = false;
    // Enabled in this order; nothing is disabled again for the rest of the run.
    const std::initializer_list<QWidget*> controls{
        ui->txtLives,      ui->txtCoins,        ui->txtBrightness, ui->txtNumOfLevelsComp,
        ui->txtTime,       ui->cbSpareItem,     ui->cbMarioType,   ui->txtBonusGameAmount,
        ui->cbYoshi,       ui->cmdSave,         ui->cmdRedBlocks,  ui->cmdGreenBlocks,
        ui->cmdBlueBlocks, ui->cmdYellowBlocks, ui->cmdSaveGame};
    for (QWidget* control : controls)
        control->setEnabled(true);
    original_.clear();
    ui->cmdRestore->setEnabled(false);
    ShowState(*file);
    ShowNote({});
    WatchStateFile();
    RememberStateFolder(QFileInfo(DisplayFileName(FileName)).absolutePath());
    Reload(*file);
}

void TfrmKestrove::cmdSaveClick()
{
    wrote_ = false;
    SaveFields(stateFile_);
    // Saved, or the file's newer values shown instead: the edits are gone.
    edited_ = false;
    if (wrote_)
        ShowNote(QStringLiteral("Αποθηκεύτηκε στις %1.").arg(TimeOfDay()));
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

// A one-shot flag is written at once (a block flag also into the progress
// image) and confirmed; pending edits are neither saved nor discarded, and
// nothing is reloaded. A failed write shows its error instead of the
// confirmation; a "no" to writing into a state that does not look like the
// game's shows nothing.
void TfrmKestrove::WriteFlag(SaveState::FlagId flag, const QString& confirmation)
{
    {
        const std::unique_ptr<CommandFile> file = OpenStateEntry(stateFile_, CommandFile::Access::ReadWrite);
        if (!ConfirmGame(*file))
            return;
        BeforeWrite(*file);
        file->WriteRam(SaveState::FlagWrites(flag));
    }
    ShowMessage(confirmation);
}

// Before the first write into an opened file: a state that does not look
// like Super Mario World's (its work RAM, and its battery RAM where the
// format keeps it) is written only when the user says so. A yes holds for
// the file until another is opened; after a no the next command asks again.
bool TfrmKestrove::ConfirmGame(CommandFile& file)
{
    if (gameConfirmed_)
        return true;
    const SaveState::RamReader ram = [&file](std::uint32_t address) { return file.ReadRam(address); };
    const std::optional<std::vector<std::uint8_t>> battery = file.BatteryRam();
    if (SaveState::WorkRamLooksLikeGame(ram) && (!battery || SaveState::BatteryRamLooksLikeGame(*battery))) {
        gameConfirmed_ = true;
        return true;
    }
    file.Release();
    const bool write = ShowQuestion(QStringLiteral("Το αρχείο %1 δεν μοιάζει με αποθηκευμένο παιχνίδι του Super "
                                                   "Mario World. Να γραφτούν οι αλλαγές;")
                                        .arg(DisplayFileName(file.fileName())),
                                    QStringLiteral("Ναι"), QStringLiteral("Όχι"));
    try {
        file.Reacquire();
    } catch (const SaveState::ENotAState&) {
        // The name leads to another file since the question: refused.
        ThrowNotASaveState(file.fileName());
    }
    gameConfirmed_ = write;
    return write;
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

void TfrmKestrove::LoadFields(CommandFile& file)
{
    // What a load that stops at a failing field did not read counts as
    // unknown, so that the next save asks before overwriting it; the
    // controls of the fields read before it show the file's values.
    loaded_.clear();
    try {
        SaveState::ReadFields(file, loaded_);
    } catch (...) {
        ShowFields();
        throw;
    }
    ShowFields();
}

void TfrmKestrove::ShowFields()
{
    const auto has = [this](FieldId id) { return loaded_.count(id) != 0; };
    const auto byte = [this](FieldId id) { return loaded_.at(id); };
    if (has(FieldId::Coins))
        ui->txtCoins->setText(IntToStr(byte(FieldId::Coins)));
    // One text per digit byte, joined: a byte above 9 makes the text longer.
    if (has(FieldId::TimeHundreds) && has(FieldId::TimeTens) && has(FieldId::TimeUnits))
        ui->txtTime->setText(IntToStr(byte(FieldId::TimeHundreds)) + IntToStr(byte(FieldId::TimeTens)) +
                             IntToStr(byte(FieldId::TimeUnits)));
    if (has(FieldId::MarioType))
        ui->cbMarioType->setItemIndex(byte(FieldId::MarioType));
    if (has(FieldId::BonusGames))
        ui->txtBonusGameAmount->setText(IntToStr(byte(FieldId::BonusGames)));
    if (has(FieldId::Lives))
        ui->txtLives->setText(IntToStr(byte(FieldId::Lives)));
    if (has(FieldId::LevelsPassed))
        ui->txtNumOfLevelsComp->setText(IntToStr(byte(FieldId::LevelsPassed)));
    if (has(FieldId::Brightness))
        ui->txtBrightness->setValue(byte(FieldId::Brightness));
    if (has(FieldId::SpareItem))
        ui->cbSpareItem->setItemIndex(byte(FieldId::SpareItem));
    // A Yoshi byte the table does not hold leaves no item chosen, so that a
    // later save keeps the stored byte.
    if (has(FieldId::Yoshi))
        ui->cbYoshi->setItemIndex(SaveState::YoshiIndexFromByte(byte(FieldId::Yoshi)));
    for (TFlatComboBox* list : {ui->cbMarioType, ui->cbYoshi, ui->cbSpareItem})
        list->lineEdit()->setCursorPosition(0);

    // What each control shows now, for telling later which ones the user
    // changed; a field not loaded has no entry, so a save writes it.
    shown_.clear();
    const std::pair<FieldId, QString> now[] = {
        {FieldId::Coins, ui->txtCoins->text()},
        {FieldId::TimeHundreds, ui->txtTime->text()},
        {FieldId::MarioType, QString::number(ui->cbMarioType->itemIndex())},
        {FieldId::BonusGames, ui->txtBonusGameAmount->text()},
        {FieldId::Lives, ui->txtLives->text()},
        {FieldId::LevelsPassed, ui->txtNumOfLevelsComp->text()},
        {FieldId::Brightness, ui->txtBrightness->text()},
        {FieldId::SpareItem, QString::number(ui->cbSpareItem->itemIndex())},
        {FieldId::Yoshi, QString::number(ui->cbYoshi->itemIndex())},
    };
    for (const auto& [id, text] : now)
        if (has(id) && (id != FieldId::TimeHundreds || (has(FieldId::TimeTens) && has(FieldId::TimeUnits))))
            shown_[id] = text;
}

void TfrmKestrove::SaveFields(const std::filesystem::path& FileName)
{
    // Only what the user changed is written: a control that still shows
    // what the window loaded (a brightness shown clamped, a time longer than
    // three digits) leaves every byte of its field as the file holds it.
    const auto changed = [this](FieldId id, const QString& now) {
        const auto loaded = shown_.find(id);
        return loaded == shown_.end() || loaded->second != now;
    };
    const bool timeChanged = changed(FieldId::TimeHundreds, ui->txtTime->text());

    // The time is edited as one text of (at least) three digits.
    QString time = ui->txtTime->text();
    QList<uint> characters = time.toUcs4();
    if (characters.size() < 3) {
        time.prepend(QString(3 - characters.size(), QLatin1Char('0')));
        ui->txtTime->setText(time);
        characters = time.toUcs4();
    }
    const auto character = [&characters](int index) {
        const auto code = static_cast<char32_t>(characters.at(index));
        return QString::fromUcs4(&code, 1);
    };

    // Every changed text is converted before the file is opened: a text
    // that is not an integer stops the save with nothing written. No value
    // means the field keeps its stored bytes: an unchanged control, a list
    // with no item chosen (a stored code it has no item for, or a typed
    // text), a Yoshi byte the table lacks.
    SaveState::FieldValues values;
    if (timeChanged) {
        values[FieldId::TimeHundreds] = StrToInt(character(0));
        values[FieldId::TimeTens] = StrToInt(character(1));
        values[FieldId::TimeUnits] = StrToInt(character(2));
    }
    const auto number = [&](FieldId id, const QString& text) {
        if (changed(id, text))
            values[id] = StrToInt(text);
    };
    const auto item = [&](FieldId id, int index, int stored) {
        if (changed(id, QString::number(index)) && index >= 0 && stored != SaveState::NoEntry)
            values[id] = stored;
    };
    number(FieldId::LevelsPassed, ui->txtNumOfLevelsComp->text());
    number(FieldId::Lives, ui->txtLives->text());
    number(FieldId::Coins, ui->txtCoins->text());
    item(FieldId::MarioType, ui->cbMarioType->itemIndex(), ui->cbMarioType->itemIndex());
    number(FieldId::BonusGames, ui->txtBonusGameAmount->text());
    if (changed(FieldId::Brightness, ui->txtBrightness->text()))
        values[FieldId::Brightness] = ui->txtBrightness->value();
    item(FieldId::SpareItem, ui->cbSpareItem->itemIndex(), ui->cbSpareItem->itemIndex());
    item(FieldId::Yoshi, ui->cbYoshi->itemIndex(), SaveState::YoshiByteFromIndex(ui->cbYoshi->itemIndex()));

    const std::unique_ptr<CommandFile> file = OpenStateEntry(FileName, CommandFile::Access::ReadWrite);
    const bool writesAny = std::any_of(values.begin(), values.end(), [](const auto& value) {
        return value.second && SaveState::StoredByte(*value.second);
    });
    if (writesAny && !ConfirmGame(*file))
        return;
    const auto ask = [] {
        return ShowQuestion(QStringLiteral("Το αρχείο άλλαξε από άλλο πρόγραμμα μετά το άνοιγμά του. "
                                           "Να γραφτούν οι τιμές του παραθύρου;"),
                            QStringLiteral("Ναι"), QStringLiteral("Όχι"));
    };
    try {
        SaveState::SaveFields(*file, values, loaded_, ask, [this](CommandFile& held) { BeforeWrite(held); });
    } catch (const SaveState::EReplacedDuringQuestion&) {
        // Another file took the name while the question was open: refused.
        throw EChangedDuringQuestion(QStringLiteral("Το αρχείο %1 άλλαξε όσο ήταν ανοιχτή η ερώτηση.")
                                         .arg(DisplayFileName(file->fileName()))
                                         .toStdString());
    } catch (const SaveState::EReplaced&) {
        // Replaced during the save: the window shows what the name leads to now.
        try {
            const std::unique_ptr<CommandFile> now = OpenStateEntry(FileName, CommandFile::Access::Read);
            Reload(*now);
        } catch (...) {
        }
        throw;
    } catch (const SaveState::ENotAState&) {
        // The content the name leads to is no state now: refused.
        ThrowNotASaveState(file->fileName());
    }
    // Written, or the newer values kept: the window shows what the file holds.
    ShowFields();
}

// --- What the player sees of the open state -------------------------------

void TfrmKestrove::ShowState(const CommandFile& file)
{
    const QString name = DisplayFileName(file.fileName().filename());
    StateDescription description =
        DescribeState(file.emulator(), name, QString::fromLocal8Bit(QByteArray::fromStdString(file.RomName())));
    // Which of several states in the file.
    if (const std::vector<std::string> entries = file.entries(); entries.size() > 1)
        description.slot = EntryName(QString::fromStdString(entries.at(file.entry())), true);
    const QStringList lines = StateLines(name, description).split(u'\n');
    // A long name is shortened in its middle, where Mednafen's hash is.
    QStringList shown;
    for (const QString& line : lines)
        shown << ui->lblState->fontMetrics().elidedText(line, Qt::ElideMiddle, ui->lblState->width());
    ui->lblState->setText(shown.join(u'\n'));
    ui->lblState->setToolTip(QDir::toNativeSeparators(QFileInfo(DisplayFileName(file.fileName())).absoluteFilePath()));
    ui->lblState->setAccessibleName(lines.join(u' '));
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

std::unique_ptr<CommandFile> TfrmKestrove::OpenStateEntry(const std::filesystem::path& fileName,
                                                          CommandFile::Access access)
{
    if (!entry_ || fileName != stateFile_)
        return OpenCommandFile(fileName, access);
    std::unique_ptr<CommandFile> file;
    try {
        file = OpenCommandFile(fileName, access, entry_);
    } catch (const ENotASaveState&) {
        // Fewer states now than the chosen one's place: looked for below.
        file = OpenCommandFile(fileName, access);
    }
    file = AtEntryNamed(std::move(file), access, entryName_);
    if (!file)
        throw EEntryGone(QStringLiteral("Το αρχείο %1 δεν έχει πια το αποθηκευμένο παιχνίδι «%2».")
                             .arg(DisplayFileName(fileName), EntryName(QString::fromStdString(entryName_)))
                             .toStdString());
    entry_ = file->entry();
    return file;
}

void TfrmKestrove::Reload(CommandFile& file)
{
    loading_ = true;
    const auto done = qScopeGuard([this] { loading_ = false; });
    LoadFields(file);
    edited_ = false;
}

void TfrmKestrove::BeforeWrite(CommandFile& file)
{
    wrote_ = true;
    if (!original_.empty())
        return;
    std::vector<std::uint8_t> content = file.ReadContent();
    Backups::Write(file.fileName(), content);
    original_ = std::move(content);
    ui->cmdRestore->setEnabled(true);
}

void TfrmKestrove::cmdRestoreClick()
{
    if (original_.empty())
        return;
    const std::unique_ptr<CommandFile> file = OpenStateEntry(stateFile_, CommandFile::Access::ReadWrite);
    // The file is let go while the question is open; after "Ναι" it must
    // still be the same file.
    file->Release();
    if (!ShowQuestion(QStringLiteral("Να επανέλθει το αρχείο όπως ήταν πριν από την πρώτη αποθήκευση του Kestrove;"),
                      QStringLiteral("Ναι"), QStringLiteral("Όχι")))
        return;
    Reacquire(*file);
    // What the file holds now is kept too, so that the restore itself can
    // be taken back by hand.
    Backups::Write(file->fileName(), file->ReadContent());
    file->ReplaceContent(original_);
    Reload(*file);
    ShowNote(QStringLiteral("Το αρχείο επανήλθε στις %1.").arg(TimeOfDay()));
}

void TfrmKestrove::closeEvent(QCloseEvent* event)
{
    if (edited_ && !stateFile_.empty() &&
        !ShowQuestion(QStringLiteral("Οι αλλαγές δεν αποθηκεύτηκαν. Να κλείσει το Kestrove;"), QStringLiteral("Ναι"),
                      QStringLiteral("Όχι"))) {
        event->ignore();
        return;
    }
    TForm::closeEvent(event);
}

void TfrmKestrove::WatchStateFile()
{
    // Made with the first state opened: a window with nothing open watches
    // nothing, and starts without the watcher's engine. The folder is
    // watched too: a file replaced by a rename, or put back after it was
    // removed, is watched again.
    if (!watcher_) {
        watcher_ = new QFileSystemWatcher(this);
        watcher_->setObjectName(QStringLiteral("fswStateFile"));
        connect(watcher_, &QFileSystemWatcher::fileChanged, this, &TfrmKestrove::StateFileChanged);
        connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &TfrmKestrove::StateFileChanged);
    }
    if (const QStringList watched = watcher_->files() + watcher_->directories(); !watched.isEmpty())
        watcher_->removePaths(watched);
    const QFileInfo file(DisplayFileName(stateFile_));
    watcher_->addPath(file.absolutePath());
    if (file.exists())
        watcher_->addPath(file.absoluteFilePath());
}

void TfrmKestrove::StateFileChanged()
{
    if (stateFile_.empty())
        return;
    const QFileInfo info(DisplayFileName(stateFile_));
    if (!info.exists()) {
        ShowNote(QStringLiteral("Το αρχείο διαγράφηκε ή μετονομάστηκε."));
        return;
    }
    // A file replaced by a rename is a new file to the watcher.
    if (!watcher_->files().contains(info.absoluteFilePath()))
        watcher_->addPath(info.absoluteFilePath());
    try {
        const std::unique_ptr<CommandFile> file = OpenStateEntry(stateFile_, CommandFile::Access::Read);
        // Kestrove's own writes, and changes to bytes the window does not
        // show, leave nothing to say.
        if (SaveState::ReadFields(*file) == loaded_)
            return;
        if (edited_) {
            ShowNote(QStringLiteral("Το αρχείο άλλαξε· η Αποθήκευση θα ρωτήσει."));
            return;
        }
        Reload(*file);
        ShowNote(QStringLiteral("Το αρχείο άλλαξε· νέες τιμές (%1).").arg(TimeOfDay()));
    } catch (const std::exception&) {
        // Held by its writer, or half written: the next change tells more.
        ShowNote(QStringLiteral("Το αρχείο άλλαξε και δεν διαβάζεται τώρα."));
    }
}

// --- Dropping a file -------------------------------------------------------

void TfrmKestrove::dragEnterEvent(QDragEnterEvent* event)
{
    if (!DroppedFile(event->mimeData()).empty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TfrmKestrove::dragMoveEvent(QDragMoveEvent* event)
{
    if (!DroppedFile(event->mimeData()).empty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TfrmKestrove::dropEvent(QDropEvent* event)
{
    const std::filesystem::path file = DroppedFile(event->mimeData());
    if (file.empty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    RunCommand([this, &file] { OpenStateFile(file); });
}

// A drag that carries files is the window's, also over a value box (which
// would otherwise take the file's name as text); any other drag is left to
// the control.
bool TfrmKestrove::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData()->hasUrls())
            break;
        if (event->type() == QEvent::DragEnter)
            dragEnterEvent(static_cast<QDragEnterEvent*>(event));
        else if (event->type() == QEvent::DragMove)
            dragMoveEvent(static_cast<QDragMoveEvent*>(event));
        else
            dropEvent(drop);
        return true;
    }
    default:
        break;
    }
    return TForm::eventFilter(watched, event);
}
