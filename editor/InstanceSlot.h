#pragma once

#include <memory>

class QWidget;

// The numbered slot of this running Kestrove among all running ones, so that
// a second one does not open exactly on top of the first: each running
// editor holds one slot (a lock on a file in the user's runtime folder,
// which the system lets go when the program ends, also when it dies) and
// its window is moved down and to the right by that many steps, as window
// managers cascade windows. (Where a window goes on its screen, its frame
// included, is platform/WindowPlacement's.)
class TInstanceSlot {
public:
    static constexpr int Slots = 10;
    static constexpr int Step = 24;

    // Takes the lowest slot no running editor holds (0 when all are taken
    // or the runtime folder cannot be used).
    TInstanceSlot();
    ~TInstanceSlot();
    TInstanceSlot(const TInstanceSlot&) = delete;
    TInstanceSlot& operator=(const TInstanceSlot&) = delete;

    int number() const { return number_; }
    // Moves the window by number() steps from where it stands.
    void apply(QWidget* window) const;

private:
    class Hold;
    std::unique_ptr<Hold> hold_;
    int number_ = 0;
};
