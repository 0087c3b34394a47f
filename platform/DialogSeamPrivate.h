#pragma once

#include "platform/DialogSeam.h"

#include <optional>

// The platform's side of the dialog seam (not for the windows).
namespace DialogSeam::detail {

// The pending answer for the next open-file dialog, taken once:
// nullopt when none is pending; an empty inner optional for a cancel.
std::optional<std::optional<QString>> takeNextOpenAnswer();

// The pending answer for the next question box, taken once (none when
// none is pending); runs the action set for the next question first.
std::optional<bool> takeNextQuestionAnswer();

// Appends a box to the record (only while recording).
void record(const ShownBox& box);

}  // namespace DialogSeam::detail
