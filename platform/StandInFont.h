#pragma once

#include <QFont>

// The font a form asks for, or, where that family is not installed, the
// system's sans-serif in its condensed width: the forms are laid out for a
// narrow face (Tahoma), and the usual stand-ins would clip their captions.
QFont StandInFont(const QFont& wanted);
