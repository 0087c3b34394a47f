#include "EditorWindow.h"

#include "About.h"
#include "Command.h"
#include "FlatButton.h"
#include "Functions.h"
#include "GradientCaption.h"
#include "IntText.h"
#include "MessageBoxes.h"
#include "OpenDialog.h"
#include "SaveStateLayout.h"
#include "ui_EditorWindow.h"

TfrmKestrove::TfrmKestrove(QWidget* parent)
    : TForm(parent), ui(new Ui::TfrmKestrove), openDialog_(new TOpenDialog(this))
{
    ui->setupUi(clientArea());
    setObjectName(QStringLiteral("frmKestrove"));
    fixClientSize();
    fitLabels();
    gradientCaption()->setStartColor(QColor(0, 255, 0));  // lime
    centerOnScreen();

    openDialog_->setObjectName(QStringLiteral("cdcLoadZST"));
    openDialog_->setFilter(QStringLiteral("Αποθηκευμένα παιχνίδια ZSNES (*zs*)|*.zs*"));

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

TfrmKestrove::~TfrmKestrove()
{
    delete ui;
}

void TfrmKestrove::setAboutForm(TfrmAbout* about)
{
    about_ = about;
}

TOpenDialog* TfrmKestrove::cdcLoadZST() const
{
    return openDialog_;
}

void TfrmKestrove::cmdLoadClick()
{
    if (!openDialog_->execute())
        return;
    // Enabled in this order; nothing is disabled again for the rest of the run.
    const std::initializer_list<QWidget*> controls{
        ui->txtLives, ui->txtCoins, ui->txtBrightness, ui->txtNumOfLevelsComp, ui->txtTime,
        ui->cbSpareItem, ui->cbMarioType, ui->txtBonusGameAmount, ui->cbYoshi, ui->cmdSave,
        ui->cmdRedBlocks, ui->cmdGreenBlocks, ui->cmdBlueBlocks, ui->cmdYellowBlocks, ui->cmdSaveGame};
    for (QWidget* control : controls)
        control->setEnabled(true);
    LoadFields(openDialog_->fileName());
}

void TfrmKestrove::cmdSaveClick()
{
    SaveFields(openDialog_->fileName());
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
    WriteFileByte(offset, openDialog_->fileName(), value);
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

void TfrmKestrove::LoadFields(const QString& FileName)
{
    using namespace SaveState;

    ui->txtCoins->setText(IntToStr(ReadFileByte(Coins, FileName)));

    // One text per digit byte, joined: a byte above 9 makes the text longer.
    QString time = IntToStr(ReadFileByte(TimeHundreds, FileName));
    time += IntToStr(ReadFileByte(TimeTens, FileName));
    time += IntToStr(ReadFileByte(TimeUnits, FileName));
    ui->txtTime->setText(time);

    ui->cbMarioType->setItemIndex(ReadFileByte(MarioType, FileName));
    ui->txtBonusGameAmount->setText(IntToStr(ReadFileByte(BonusGames, FileName)));
    ui->txtLives->setText(IntToStr(ReadFileByte(Lives, FileName)));
    ui->txtNumOfLevelsComp->setText(IntToStr(ReadFileByte(LevelsPassed, FileName)));
    ui->txtBrightness->setValue(ReadFileByte(Brightness, FileName));
    ui->cbSpareItem->setItemIndex(ReadFileByte(SpareItem, FileName));
    // A Yoshi byte the table does not hold leaves no item chosen, so that a
    // later save keeps the stored byte.
    ui->cbYoshi->setItemIndex(YoshiIndexFromByte(ReadFileByte(Yoshi, FileName)));
}

void TfrmKestrove::SaveFields(const QString& FileName)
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
