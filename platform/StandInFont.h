#pragma once

#include <QFont>

// The font a form asks for, or, where that family is not installed, the
// system's sans-serif in its condensed width: forms laid out for a narrow face
// would have their captions clipped by the usual, wider stand-ins.
QFont StandInFont(const QFont& wanted);
