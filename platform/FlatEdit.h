#pragma once

#include <QLineEdit>

// A flat line edit. typingLimit caps what the user types or pastes (0: no
// limit); text the program sets with setText may be longer.
class TFlatEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(int typingLimit READ typingLimit WRITE setTypingLimit)

public:
    explicit TFlatEdit(QWidget* parent = nullptr);

    int typingLimit() const;
    void setTypingLimit(int limit);

private:
    int typingLimit_ = 0;
};
