#pragma once

#include <QFont>

// The font a form asks for where that family is installed; otherwise the
// same size and weight in DejaVu Sans Condensed, a narrow face close to the
// forms' own (Debian's fonts-dejavu-extra), whatever the desktop's font is;
// only where neither is installed, the system's sans-serif in its condensed
// width. Forms laid out for a narrow face would have their captions clipped
// by the usual, wider stand-ins.
QFont StandInFont(const QFont& wanted);
