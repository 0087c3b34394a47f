/*
 * Keeps the tests' pre-set answers and the record of boxes in one process-wide state. The
 * DialogSeam functions write it, and the detail functions hand each answer out once, emptying its
 * slot as they do.
 */
#include "platform/DialogSeamPrivate.h"

#include <utility>

namespace {

struct SeamState {
    std::optional<std::optional<QString>> nextOpenAnswer;
    std::optional<bool> nextQuestionAnswer;
    std::function<void()> onNextQuestion;
    bool recording = false;
    QList<DialogSeam::ShownBox> shown;
};

SeamState& state()
{
    static SeamState s;
    return s;
}

}  // namespace

namespace DialogSeam {

void setNextFileName(const QString& fileName)
{
    state().nextOpenAnswer = std::optional<QString>(fileName);
}

void setNextCancel()
{
    // A set outer optional with an empty inner one means cancel, unlike no pending answer.
    state().nextOpenAnswer = std::optional<QString>();
}

void setNextQuestionAnswer(bool yes)
{
    state().nextQuestionAnswer = yes;
}

void setOnNextQuestion(std::function<void()> action)
{
    state().onNextQuestion = std::move(action);
}

void setRecording(bool on)
{
    state().recording = on;
}

bool isRecording()
{
    return state().recording;
}

QList<ShownBox> takeShown()
{
    return std::exchange(state().shown, {});
}

void reset()
{
    state() = SeamState{};
}

namespace detail {

std::optional<std::optional<QString>> takeNextOpenAnswer()
{
    return std::exchange(state().nextOpenAnswer, std::nullopt);
}

std::optional<bool> takeNextQuestionAnswer()
{
    // The action is cleared before it runs and runs before the answer is taken, so it may set that
    // answer or the next action itself.
    if (auto action = std::exchange(state().onNextQuestion, {}))
        action();
    return std::exchange(state().nextQuestionAnswer, std::nullopt);
}

void record(const ShownBox& box)
{
    state().shown.append(box);
}

}  // namespace detail
}  // namespace DialogSeam
