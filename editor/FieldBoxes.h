#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <map>

#include "state/OpenState.h"

class QLineEdit;
class QWidget;

namespace Ui {
class TfrmKestrove;
}

// The editor window's value boxes: the open document's fields shown in
// them, and the values a save writes from them (only what the user
// changed); which of them the open file lets the player change now; and
// whether the user typed or chose something since they were last filled.
class TFieldBoxes : public QObject {
    Q_OBJECT

public:
    TFieldBoxes(Ui::TfrmKestrove* ui, QObject* parent);

    // A value was typed or chosen since the boxes were last filled.
    bool edited() const { return edited_; }

    // Fills every box from state's fields (a field not loaded keeps what
    // its box showed), each as the result of a command, not as an edit.
    // keepFocused (a reload by the watcher): the box the user is in keeps
    // its text, selection and cursor; staleBoxLeft() asks for the boxes to
    // be filled again once it is left unedited.
    void Show(const SaveState::OpenState& state, bool keepFocused = false);

    // The values of the changed boxes, converted (a text that is not an
    // integer throws; nothing is written then). The time is padded to
    // three digits in its box first. A disabled box (a value the file does
    // not keep, or one the game would undo now) has no value.
    SaveState::FieldValues ChangedValues();

    // The value control that shows the field.
    QWidget* ControlOf(SaveState::FieldId id) const;

signals:
    void staleBoxLeft();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the open file lets the player change now: a battery save keeps
    // only the levels passed and the palaces; in a state the time outside a
    // level and "no Yoshi" while Mario rides him would be undone by the
    // game. Such a control is disabled, its tool tip saying why.
    void ShowUsable(const SaveState::OpenState& state);
    // The value box that has the focus, if one has.
    QLineEdit* FocusedValueBox() const;

    Ui::TfrmKestrove* ui;
    // What each control showed after the last fill (the time under its
    // first digit; a list's item index; the brightness box's text): a
    // control that still shows it is not written.
    std::map<SaveState::FieldId, QString> shown_;
    bool edited_ = false;
    bool loading_ = false;
    // The focused box a watcher's reload left as it was.
    QPointer<QLineEdit> staleBox_;
};
