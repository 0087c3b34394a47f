#pragma once

#include <memory>

class QWidget;

// Keeps a second Kestrove from opening exactly on top of the first: each
// running editor holds one numbered place (a lock on a file in the user's
// runtime folder, which the system lets go when the program ends, also when
// it dies) and its window is moved down and to the right by that many steps,
// as window managers cascade windows.
class TWindowPlace {
public:
    static constexpr int Places = 10;
    static constexpr int Step = 24;

    // Takes the lowest place no running editor holds (0 when all are taken
    // or the runtime folder cannot be used).
    TWindowPlace();
    ~TWindowPlace();
    TWindowPlace(const TWindowPlace&) = delete;
    TWindowPlace& operator=(const TWindowPlace&) = delete;

    int number() const { return number_; }
    // Moves the window by number() steps from where it stands.
    void apply(QWidget* window) const;

private:
    class Hold;
    std::unique_ptr<Hold> hold_;
    int number_ = 0;
};
