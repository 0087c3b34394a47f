#include "StandInFont.h"

#include <QFontDatabase>
#include <QStringList>

QFont StandInFont(const QFont& wanted)
{
    if (QFontDatabase::hasFamily(wanted.family()))
        return wanted;
    QFont standIn = wanted;
    standIn.setFamilies(QStringList{QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()});
    standIn.setStyleHint(QFont::SansSerif);
    standIn.setStretch(QFont::Condensed);
    return standIn;
}
