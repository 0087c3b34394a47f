#include "platform/StandInFont.h"

#include <QFontDatabase>
#include <QHash>
#include <QStringList>

#ifdef KESTROVE_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace {

// The narrow face: DejaVu Sans Condensed.
const QString StandInFamily = QStringLiteral("DejaVu Sans Condensed");

// Whether fontconfig knows a face of this family, asked for that one family
// (no listing of every installed face, which Qt's own family check costs).
bool IsFontFamilyInstalled(const QString& family)
{
    // The answer does not change while the program runs.
    static QHash<QString, bool> known;
    const auto found = known.constFind(family);
    if (found != known.constEnd())
        return *found;
#ifdef KESTROVE_HAVE_FONTCONFIG
    // One filtered list of the faces whose family (any of its names) is this
    // one, from fontconfig's cache: no font is opened, nothing is sorted.
    bool installed = false;
    if (FcPattern* pattern = FcPatternCreate()) {
        const QByteArray name = family.toUtf8();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
        if (FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr)) {
            if (FcFontSet* faces = FcFontList(nullptr, pattern, objects)) {
                installed = faces->nfont > 0;
                FcFontSetDestroy(faces);
            }
            FcObjectSetDestroy(objects);
        }
        FcPatternDestroy(pattern);
    }
#else
    const bool installed = QFontDatabase::hasFamily(family);
#endif
    return known[family] = installed;
}

}  // namespace

QFont StandInFont(const QFont& wanted)
{
    if (IsFontFamilyInstalled(wanted.family()))
        return wanted;
    QFont standIn = wanted;
    if (IsFontFamilyInstalled(StandInFamily)) {
        standIn.setFamilies(QStringList{StandInFamily});
        return standIn;
    }
    standIn.setFamilies(QStringList{QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()});
    standIn.setStyleHint(QFont::SansSerif);
    standIn.setStretch(QFont::Condensed);
    return standIn;
}
