#include "editor/EditorWindow.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <system_error>

#include "editor/About.h"
#include "platform/Command.h"
#include "platform/FileName.h"
#include "platform/FlatButton.h"
#include "platform/GradientCaption.h"
#include "platform/IntText.h"
#include "platform/MessageBoxes.h"
#include "platform/OpenDialog.h"
#include "state/Functions.h"
#include "state/SaveStateLayout.h"
#include "state/StateFileCheck.h"
#include "ui_EditorWindow.h"

namespace {

// Refuses a file that is not a save state (a Zstandard archive or a script
// named *.zs*, a truncated state, something swapped in since): nothing may
// be read from or written into it.
void RequireSaveState(const std::filesystem::path& fileName)
{
    if (!SaveState::IsSaveState(fileName))
        throw ENotASaveState(QStringLiteral("Το αρχείο %1 δεν είναι αποθηκευμένο παιχνίδι του ZSNES")
                                 .arg(DisplayFileName(fileName))
                                 .toStdString());
}

}  // namespace

std::filesystem::path DroppedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return {};
    std::filesystem::path file;
    try {
        file = NativeFileName(urls.first());
    } catch (const EFileNameError&) {
        return {};
    }
    std::error_code error;
    if (std::filesystem::is_directory(file, error))
        return {};
    return file;
}

TfrmKestrove::TfrmKestrove(QWidget* parent)
    : TForm(parent), ui(std::make_unique<Ui::TfrmKestrove>()), openDialog_(new TOpenDialog(this))
{
    ui->setupUi(clientArea());
    setObjectName(QStringLiteral("frmKestrove"));
    fixClientSize();
    fitLabels();
    gradientCaption()->setStartColor(QColor(0, 255, 0));  // lime
    centerOnScreen();

    openDialog_->setObjectName(QStringLiteral("cdcLoadZST"));
    openDialog_->setFilter(QStringLiteral("Αποθηκευμένα παιχνίδια ZSNES (*zs*)|*.zs*"));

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
    if (!openDialog_->execute())
        return;
    OpenStateFile(NativeFileName(openDialog_->fileName()));
}

void TfrmKestrove::OpenStateFile(const std::filesystem::path& FileName)
{
    // The next Open starts here, also when this file is refused.
    openDialog_->setFileName(DisplayFileName(FileName));
    RequireSaveState(FileName);
    stateFile_ = FileName;
    // Enabled in this order; nothing is disabled again for the rest of the run.
    const std::initializer_list<QWidget*> controls{
        ui->txtLives, ui->txtCoins, ui->txtBrightness, ui->txtNumOfLevelsComp, ui->txtTime,
        ui->cbSpareItem, ui->cbMarioType, ui->txtBonusGameAmount, ui->cbYoshi, ui->cmdSave,
        ui->cmdRedBlocks, ui->cmdGreenBlocks, ui->cmdBlueBlocks, ui->cmdYellowBlocks, ui->cmdSaveGame};
    for (QWidget* control : controls)
        control->setEnabled(true);
    LoadFields(stateFile_);
}

void TfrmKestrove::cmdSaveClick()
{
    SaveFields(stateFile_);
}

void TfrmKestrove::cmdGreenBlocksClick()
{
    WriteFlag(SaveState::GreenBlocks, SaveState::BlocksOnValue, QStringLiteral("Τα πράσινα block ενεργοποιήθηκαν "));
}

void TfrmKestrove::cmdYellowBlocksClick()
{
    WriteFlag(SaveState::YellowBlocks, SaveState::BlocksOnValue, QStringLiteral("Τα κίτρινα block ενεργοποιήθηκαν  "));
}

void TfrmKestrove::cmdBlueBlocksClick()
{
    WriteFlag(SaveState::BlueBlocks, SaveState::BlocksOnValue, QStringLiteral(" Τα μπλε block ενεργοποιήθηκαν  "));
}

void TfrmKestrove::cmdRedBlocksClick()
{
    WriteFlag(SaveState::RedBlocks, SaveState::BlocksOnValue, QStringLiteral("Τα κόκκινα block ενεργοποιήθηκα"));
}

void TfrmKestrove::cmdSaveGameClick()
{
    WriteFlag(SaveState::SaveDialog, SaveState::SaveDialogValue, QStringLiteral("Εμφάνιση διαλόγου."));
}

// A one-shot flag is written at once and confirmed; pending edits are neither
// saved nor discarded, and nothing is reloaded. A failed write shows its error
// instead of the confirmation.
void TfrmKestrove::WriteFlag(std::int32_t offset, std::int32_t value, const QString& confirmation)
{
    RequireSaveState(stateFile_);
    WriteFileByte(offset, stateFile_, value);
    ShowMessage(confirmation);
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

int TfrmKestrove::ReadField(std::int32_t offset, const std::filesystem::path& FileName)
{
    const int value = ReadFileByte(offset, FileName);
    loaded_[offset] = value;
    return value;
}

void TfrmKestrove::LoadFields(const std::filesystem::path& FileName)
{
    using namespace SaveState;

    // What a load that stops at a failing field did not read counts as
    // unknown, so that the next save asks before overwriting it.
    loaded_.clear();

    ui->txtCoins->setText(IntToStr(ReadField(Coins, FileName)));

    // One text per digit byte, joined: a byte above 9 makes the text longer.
    QString time = IntToStr(ReadField(TimeHundreds, FileName));
    time += IntToStr(ReadField(TimeTens, FileName));
    time += IntToStr(ReadField(TimeUnits, FileName));
    ui->txtTime->setText(time);

    ui->cbMarioType->setItemIndex(ReadField(MarioType, FileName));
    ui->txtBonusGameAmount->setText(IntToStr(ReadField(BonusGames, FileName)));
    ui->txtLives->setText(IntToStr(ReadField(Lives, FileName)));
    ui->txtNumOfLevelsComp->setText(IntToStr(ReadField(LevelsPassed, FileName)));
    ui->txtBrightness->setValue(ReadField(Brightness, FileName));
    ui->cbSpareItem->setItemIndex(ReadField(SpareItem, FileName));
    // A Yoshi byte the table does not hold leaves no item chosen, so that a
    // later save keeps the stored byte.
    ui->cbYoshi->setItemIndex(YoshiIndexFromByte(ReadField(Yoshi, FileName)));
}

// Whether a field byte in the file differs from what the window last loaded
// or saved: another program (the emulator, a second editor) wrote it since.
bool TfrmKestrove::ChangedSinceLoaded(const std::filesystem::path& FileName)
{
    using namespace SaveState;
    bool changed = false;
    for (std::int32_t offset : {Coins, TimeHundreds, TimeTens, TimeUnits, MarioType, BonusGames, Lives,
                                LevelsPassed, Brightness, SpareItem, Yoshi}) {
        const auto known = loaded_.find(offset);
        if (known == loaded_.end() || known->second != ReadFileByte(offset, FileName))
            changed = true;
    }
    return changed;
}

void TfrmKestrove::SaveFields(const std::filesystem::path& FileName)
{
    using namespace SaveState;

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

    // Every text is converted before the first byte is written: a text that
    // is not an integer stops the save with nothing written, instead of
    // leaving the state half old and half new.
    const int timeHundreds = StrToInt(character(0));
    const int timeTens = StrToInt(character(1));
    const int timeUnits = StrToInt(character(2));
    const int levelsPassed = StrToInt(ui->txtNumOfLevelsComp->text());
    const int lives = StrToInt(ui->txtLives->text());
    const int coins = StrToInt(ui->txtCoins->text());
    const int marioType = ui->cbMarioType->itemIndex();
    const int bonusGames = StrToInt(ui->txtBonusGameAmount->text());
    const int brightness = ui->txtBrightness->value();
    const int spareItem = ui->cbSpareItem->itemIndex();
    const int yoshi = YoshiByteFromIndex(ui->cbYoshi->itemIndex());

    RequireSaveState(FileName);
    if (ChangedSinceLoaded(FileName)
        && !ShowQuestion(QStringLiteral("Το αρχείο άλλαξε από άλλο πρόγραμμα μετά το άνοιγμά του. "
                                        "Να γραφτούν οι τιμές του παραθύρου;"),
                         QStringLiteral("Ναι"), QStringLiteral("Όχι"))) {
        // The newer values win: the window shows them, the edits are dropped.
        LoadFields(FileName);
        return;
    }

    WriteFileByte(TimeHundreds, FileName, timeHundreds);
    WriteFileByte(TimeTens, FileName, timeTens);
    WriteFileByte(TimeUnits, FileName, timeUnits);
    WriteFileByte(LevelsPassed, FileName, levelsPassed);
    WriteFileByte(Lives, FileName, lives);
    WriteFileByte(Coins, FileName, coins);
    // A list with no item chosen (a stored code it has no item for, or a
    // typed text) leaves both stored copies as they are.
    if (marioType >= 0) {
        WriteFileByte(MarioType, FileName, marioType);
        WriteFileByte(MarioTypeCopy, FileName, marioType);
    }
    WriteFileByte(BonusGames, FileName, bonusGames);
    WriteFileByte(Brightness, FileName, brightness);
    if (spareItem >= 0) {
        WriteFileByte(SpareItem, FileName, spareItem);
        WriteFileByte(SpareItemCopy, FileName, spareItem);
    }
    if (yoshi != NoEntry)
        WriteFileByte(Yoshi, FileName, yoshi);

    LoadFields(FileName);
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
