#include "editor/FieldBoxes.h"

#include <QEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <utility>

#include "platform/FlatComboBox.h"
#include "platform/FlatSpinEdit.h"
#include "platform/IntText.h"
#include "ui_EditorWindow.h"

using SaveState::FieldId;

TFieldBoxes::TFieldBoxes(Ui::TfrmKestrove* ui, QObject* parent) : QObject(parent), ui(ui)
{
    // A value typed or chosen by the user is an edit; one the window fills
    // in is not.
    for (QLineEdit* box : ui->txtLives->parentWidget()->findChildren<QLineEdit*>())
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

    for (QLineEdit* box : {ui->txtCoins, ui->txtTime, ui->txtBonusGameAmount, ui->txtLives, ui->txtNumOfLevelsComp})
        box->installEventFilter(this);
}

bool TFieldBoxes::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && watched == staleBox_ && !edited_)
        emit staleBoxLeft();
    return QObject::eventFilter(watched, event);
}

QLineEdit* TFieldBoxes::FocusedValueBox() const
{
    for (QLineEdit* box : {ui->txtCoins, ui->txtTime, ui->txtBonusGameAmount, ui->txtLives, ui->txtNumOfLevelsComp})
        if (box->hasFocus())
            return box;
    return nullptr;
}

void TFieldBoxes::Show(const SaveState::OpenState& state, bool keepFocused)
{
    loading_ = true;
    const auto done = qScopeGuard([this] { loading_ = false; });
    const SaveState::FieldBytes& fields = state.fields();
    const auto has = [&fields](FieldId id) { return fields.count(id) != 0; };
    const auto byte = [&fields](FieldId id) { return fields.at(id); };

    // A box the user is in keeps what it shows (its selection and cursor
    // too) until it is left; a text that stays the same is not set again.
    QLineEdit* const kept = keepFocused ? FocusedValueBox() : nullptr;
    staleBox_ = nullptr;
    const auto setText = [&](QLineEdit* box, const QString& text) {
        if (box->text() == text)
            return;
        if (box == kept) {
            staleBox_ = box;
            return;
        }
        box->setText(text);
    };
    if (has(FieldId::Coins))
        setText(ui->txtCoins, IntToStr(byte(FieldId::Coins)));
    // One text per digit byte, joined: a byte above 9 makes the text longer.
    if (has(FieldId::TimeHundreds) && has(FieldId::TimeTens) && has(FieldId::TimeUnits))
        setText(ui->txtTime, IntToStr(byte(FieldId::TimeHundreds)) + IntToStr(byte(FieldId::TimeTens)) +
                                 IntToStr(byte(FieldId::TimeUnits)));
    if (has(FieldId::MarioType))
        ui->cbMarioType->setItemIndex(byte(FieldId::MarioType));
    if (has(FieldId::BonusGames))
        setText(ui->txtBonusGameAmount, IntToStr(byte(FieldId::BonusGames)));
    if (has(FieldId::Lives))
        setText(ui->txtLives, IntToStr(byte(FieldId::Lives)));
    if (has(FieldId::LevelsPassed))
        setText(ui->txtNumOfLevelsComp, IntToStr(byte(FieldId::LevelsPassed)));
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
    edited_ = false;
    ShowUsable(state);
}

QWidget* TFieldBoxes::ControlOf(FieldId id) const
{
    switch (id) {
    case FieldId::Lives:
        return ui->txtLives;
    case FieldId::Coins:
        return ui->txtCoins;
    case FieldId::MarioType:
        return ui->cbMarioType;
    case FieldId::LevelsPassed:
        return ui->txtNumOfLevelsComp;
    case FieldId::Brightness:
        return ui->txtBrightness;
    case FieldId::Yoshi:
        return ui->cbYoshi;
    case FieldId::BonusGames:
        return ui->txtBonusGameAmount;
    case FieldId::SpareItem:
        return ui->cbSpareItem;
    case FieldId::TimeHundreds:
    case FieldId::TimeTens:
    case FieldId::TimeUnits:
        break;
    }
    return ui->txtTime;
}

// What the open file lets the player change now: a battery save keeps only
// the levels passed and the palaces; in a state the time outside a level
// and "no Yoshi" while Mario rides him would be undone by the game. Such a
// control is disabled, its tool tip saying why.
void TFieldBoxes::ShowUsable(const SaveState::OpenState& state)
{
    const bool battery = state.isBatterySave();
    const QString notKept = QStringLiteral("Το παιχνίδι δεν κρατά αυτή την τιμή στην αποθήκευσή του.");
    for (const FieldId id : {FieldId::Lives, FieldId::Coins, FieldId::MarioType, FieldId::LevelsPassed,
                             FieldId::Brightness, FieldId::Yoshi, FieldId::TimeHundreds, FieldId::BonusGames,
                             FieldId::SpareItem}) {
        QWidget* const control = ControlOf(id);
        QString why;
        if (battery && id != FieldId::LevelsPassed)
            why = notKept;
        else if (!battery && state.blocked(id) == SaveState::Blocked::TimeSetByLevel)
            why = QStringLiteral("Το παιχνίδι ορίζει τον χρόνο όταν αρχίζει η πίστα· μια αλλαγή τώρα δεν θα κρατηθεί.");
        control->setEnabled(why.isEmpty());
        if (qobject_cast<QLineEdit*>(control) || control == ui->txtBrightness)
            control->setToolTip(why);
    }
    ui->cmdSaveGame->setEnabled(!battery);
    ui->cmdSaveGame->setToolTip(battery ? notKept : QString());
    // "Τίποτα" while Mario rides Yoshi: the riding code brings him back.
    if (auto* items = qobject_cast<QStandardItemModel*>(ui->cbYoshi->model()))
        if (QStandardItem* none = items->item(0)) {
            const bool ridden = !battery && state.blocked(FieldId::Yoshi) == SaveState::Blocked::YoshiRidden;
            none->setEnabled(!ridden);
            none->setToolTip(ridden ? QStringLiteral("Ο Mario καβαλάει τον Yoshi· το παιχνίδι θα τον ξαναφέρει.")
                                    : QString());
        }
}

SaveState::FieldValues TFieldBoxes::ChangedValues()
{
    // Only what the user changed is written: a control that still shows
    // what the window loaded (a brightness shown clamped, a time longer than
    // three digits) leaves every byte of its field as the file holds it.
    // A disabled control (a value the open file does not keep, or one the
    // game would undo now) is not written either.
    const auto changed = [this](FieldId id, const QString& now) {
        if (!ControlOf(id)->isEnabled())
            return false;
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
    return values;
}
