#pragma once

// What every window of the program shares, set once at start-up: the
// program's icon, the desktop entry it belongs to, and one font face (Tahoma
// 8 pt, or its stand-in) for the windows and the message boxes alike, so
// that one face is loaded, not two.
void ApplyAppearance();
