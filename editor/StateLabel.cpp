#include "editor/StateLabel.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <algorithm>

#include "platform/FileName.h"
#include "state/BatterySave.h"

namespace {

QString EmulatorName(SaveState::Emulator emulator)
{
    switch (emulator) {
    case SaveState::Emulator::Zsnes:
        return QStringLiteral("ZSNES");
    case SaveState::Emulator::Snes9x:
        return QStringLiteral("Snes9x");
    case SaveState::Emulator::RetroArch:
        return QStringLiteral("RetroArch");
    case SaveState::Emulator::Mednafen:
        return QStringLiteral("Mednafen");
    case SaveState::Emulator::Bsnes:
        return QStringLiteral("bsnes");
    case SaveState::Emulator::Higan:
        return QStringLiteral("higan");
    case SaveState::Emulator::Ares:
        return QStringLiteral("ares");
    case SaveState::Emulator::Mesen:
        return QStringLiteral("Mesen");
    }
    return {};
}

QString Slot(int number)
{
    return QStringLiteral("θέση %1").arg(number);
}

const QString Automatic = QStringLiteral("αυτόματη αποθήκευση");

// The slot from the name's ending, for the emulator that wrote the state.
// A name the emulator does not give its states tells no slot.
QString SlotOf(SaveState::Emulator emulator, const QString& name)
{
    QRegularExpressionMatch match;
    const auto ends = [&name, &match](const char* pattern) {
        match = QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption).match(name);
        return match.hasMatch();
    };
    switch (emulator) {
    case SaveState::Emulator::Zsnes:
        // Slot 0 is .zst, the others .zs1 to .zs9.
        if (ends(R"(.\.zst$)"))
            return Slot(0);
        if (ends(R"(.\.zs([1-9])$)"))
            return Slot(match.captured(1).toInt());
        return {};
    case SaveState::Emulator::Snes9x:
        // .000 to .999; .oops is the state Snes9x keeps of the game just
        // before it loaded another one.
        if (ends(R"(.\.([0-9]{3})$)"))
            return Slot(match.captured(1).toInt());
        if (ends(R"(.\.oops$)"))
            return QStringLiteral("πριν από την τελευταία φόρτωση");
        return {};
    case SaveState::Emulator::RetroArch:
        // Slot 0 is .state, the others .state1, .state2, ...
        if (ends(R"(.\.state\.auto$)"))
            return Automatic;
        if (ends(R"(.\.state$)"))
            return Slot(0);
        if (ends(R"(.\.state([1-9][0-9]*)$)"))
            return Slot(match.captured(1).toInt());
        return {};
    case SaveState::Emulator::Mednafen:
        if (ends(R"(.\.mca$)"))
            return Automatic;
        if (ends(R"(.\.mc([0-9])$)"))
            return Slot(match.captured(1).toInt());
        return {};
    case SaveState::Emulator::Bsnes:
        // Loose quick states are "Slot 1.bst" ... "Slot 9.bst"; a .bsz holds
        // several, and its name tells none.
        if (ends(R"(^Slot ([1-9])\.bst$)"))
            return Slot(match.captured(1).toInt());
        return {};
    case SaveState::Emulator::Higan:
        // State/Slot 1.bst ... Slot 5.bst in the game's folder.
        if (ends(R"(^Slot ([1-5])\.bst$)"))
            return Slot(match.captured(1).toInt());
        return {};
    case SaveState::Emulator::Ares:
        if (ends(R"(.\.bs([1-9])$)"))
            return Slot(match.captured(1).toInt());
        return {};
    case SaveState::Emulator::Mesen:
        // _1.mss to _10.mss; _11.mss is the timed automatic state.
        if (ends(R"(._11\.mss$)"))
            return Automatic;
        if (ends(R"(._([1-9]|10)\.mss$)"))
            return Slot(match.captured(1).toInt());
        return {};
    }
    return {};
}

}  // namespace

StateDescription DescribeState(SaveState::Emulator emulator, const QString& fileName, const QString& romName)
{
    StateDescription result;
    result.emulator = EmulatorName(emulator);
    result.slot = SlotOf(emulator, fileName);
    // Mednafen names a state after the ROM file and the game's MD5 hash:
    // "smw.<32 hex digits>.mc0". Other names carry no mark that tells a
    // game's name from any other.
    if (emulator == SaveState::Emulator::Mednafen) {
        static const QRegularExpression named(QStringLiteral(R"(^(.+)\.[0-9a-f]{32}\.mc[0-9a]$)"),
                                              QRegularExpression::CaseInsensitiveOption);
        if (const QRegularExpressionMatch match = named.match(fileName); match.hasMatch())
            result.game = match.captured(1);
    }
    // A recorded ROM name: what follows its last slash or backslash, without
    // the extension.
    if (result.game.isEmpty() && !romName.isEmpty()) {
        QString game = romName.mid(std::max(romName.lastIndexOf(u'/'), romName.lastIndexOf(u'\\')) + 1);
        if (const qsizetype dot = game.lastIndexOf(u'.'); dot > 0)
            game.truncate(dot);
        result.game = game;
    }
    return result;
}

StateDescription DescribeBatterySave(std::optional<SaveState::Emulator> emulator, const QString& saveFile)
{
    StateDescription description;
    if (emulator)
        description.emulator = EmulatorName(*emulator);
    description.slot = QStringLiteral("αποθήκευση του παιχνιδιού, αρχείο %1").arg(saveFile);
    return description;
}

QString StateLines(const QString& fileName, const StateDescription& description)
{
    QStringList lines{fileName};
    if (description.emulator.isEmpty() || description.slot.isEmpty())
        lines << description.emulator + description.slot;
    else
        lines << QStringLiteral("%1, %2").arg(description.emulator, description.slot);
    if (!description.game.isEmpty())
        lines << QStringLiteral("Παιχνίδι: %1").arg(description.game);
    return lines.join(u'\n');
}

QString EntryName(const QString& entry, bool inLine)
{
    static const QRegularExpression slot(QStringLiteral(R"(^Quick/Slot ([1-9])\.bst$)"));
    static const QRegularExpression managed(QStringLiteral(R"(^Managed/(.+)\.bst$)"));
    const auto word = [inLine](const QString& capitalised) {
        return inLine ? capitalised.left(1).toLower() + capitalised.mid(1) : capitalised;
    };
    if (const QRegularExpressionMatch match = slot.match(entry); match.hasMatch())
        return word(QStringLiteral("Θέση %1").arg(match.captured(1)));
    if (entry == QLatin1String("Quick/Undo.bst"))
        return word(QStringLiteral("Αναίρεση"));
    if (entry == QLatin1String("Quick/Redo.bst"))
        return word(QStringLiteral("Επανάληψη"));
    if (const QRegularExpressionMatch match = managed.match(entry); match.hasMatch())
        return match.captured(1);
    return entry;
}

void ShowStateOn(QLabel* label, const SaveState::OpenState& state)
{
    const std::filesystem::path& fileName = state.fileName();
    const QString name = DisplayFileName(fileName.filename());
    StateDescription description;
    if (state.isBatterySave()) {
        description = DescribeBatterySave(SaveState::BatterySaveEmulator(fileName),
                                          QString::fromStdString(state.entries().at(state.entry())));
    } else {
        description = DescribeState(state.emulator(), name,
                                    QString::fromLocal8Bit(QByteArray::fromStdString(state.romName())));
        // Which of several states in the file.
        if (const std::vector<std::string>& entries = state.entries(); entries.size() > 1)
            description.slot = EntryName(QString::fromStdString(entries.at(state.entry())), true);
    }
    const QStringList lines = StateLines(name, description).split(u'\n');
    // A long name is shortened in its middle, where Mednafen's hash is.
    QStringList shown;
    for (const QString& line : lines)
        shown << label->fontMetrics().elidedText(line, Qt::ElideMiddle, label->width());
    label->setText(shown.join(u'\n'));
    label->setToolTip(QDir::toNativeSeparators(QFileInfo(DisplayFileName(fileName)).absoluteFilePath()));
    label->setAccessibleName(lines.join(u' '));
}
