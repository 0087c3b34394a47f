#include "platform/StandInFont.h"

#include <QFontDatabase>
#include <QHash>
#include <QStringList>

namespace {

// Asking the font database is slow (a fontconfig look-up each time), and the
// answer does not change while the program runs.
bool IsInstalled(const QString& family)
{
    static QHash<QString, bool> known;
    const auto found = known.constFind(family);
    if (found != known.constEnd())
        return *found;
    return known[family] = QFontDatabase::hasFamily(family);
}

}  // namespace

QFont StandInFont(const QFont& wanted)
{
    if (IsInstalled(wanted.family()))
        return wanted;
    QFont standIn = wanted;
    standIn.setFamilies(QStringList{QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()});
    standIn.setStyleHint(QFont::SansSerif);
    standIn.setStretch(QFont::Condensed);
    return standIn;
}
