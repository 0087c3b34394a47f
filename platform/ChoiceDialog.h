#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QListWidget;
class QPushButton;

// A short list to choose one item from: modal, captioned with the
// application title, the text above the list, one item preselected, and two
// buttons (accept and cancel). Return or a double-click accepts the item
// under the cursor; Escape and the caption's close button cancel.
class TChoiceDialog : public QDialog {
    Q_OBJECT

public:
    TChoiceDialog(const QString& text, const QStringList& items, int current, const QString& acceptText,
                  const QString& cancelText, QWidget* parent = nullptr);

    // The item under the cursor (-1 for none).
    int currentIndex() const;

    // What a dialog showed, as the test hooks record it.
    struct Shown {
        QString title;
        QString text;
        QStringList items;
        int current = -1;
        QStringList buttons;
    };

    // For tests only. While recording, ShowChoice shows no window and
    // appends what it would have shown; it is answered with the pending
    // answer (setNextChoice, setNextCancel), or as Return answers it (the
    // preselected item) when none is pending.
    static void setRecording(bool on);
    static QList<Shown> takeShown();
    // For tests only: the next ShowChoice is answered with this item (an
    // index into its items), or cancelled, without a window, also when not
    // recording.
    static void setNextChoice(int index);
    static void setNextCancel();
    // For tests only: drops the pending answer and the record, and stops
    // recording.
    static void resetTestHooks();

protected:
    void showEvent(QShowEvent* event) override;

private:
    friend std::optional<int> ShowChoice(const QString&, const QStringList&, int, const QString&, const QString&,
                                         QWidget*);
    Shown shown() const;

    QString text_;
    QListWidget* list_;
    QPushButton* accept_;
    QPushButton* cancel_;
};

// Shows the dialog over parent's window (centred on it; on the screen without
// one) and waits for the answer: the chosen item's index, or std::nullopt when
// the user cancelled.
std::optional<int> ShowChoice(const QString& text, const QStringList& items, int current, const QString& acceptText,
                              const QString& cancelText, QWidget* parent = nullptr);
