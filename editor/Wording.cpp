/*
 * Puts the document's refusals and questions into Greek for the window. Worded() runs a command
 * and replaces three SaveState exceptions with ones whose what() is the finished message, while
 * QuestionText() picks the sentence for a question. File names go through DisplayFileName() before
 * they enter a sentence.
 */
#include "editor/Wording.h"

#include "editor/StateLabel.h"
#include "platform/FileName.h"
#include "state/CommandFile.h"

namespace {

// Another file took the state's name while a question was open, or the
// chosen state left its file: the command is refused, nothing written.
class EStateChanged : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace

// An exception of another type leaves the command unchanged, since only the three refusals below
// are caught.
void Worded(const std::function<void()>& command, bool opening)
{
    try {
        command();
    } catch (const SaveState::ENotAState& refused) {
        // toStdString() yields UTF-8, the encoding in which RunCommand() reads what().
        throw ENotASaveState(QStringLiteral("Το αρχείο %1 δεν είναι αποθηκευμένο παιχνίδι SNES που γνωρίζει το Kestrove")
                                 .arg(DisplayFileName(refused.fileName()))
                                 .toStdString());
    } catch (const SaveState::EReplacedDuringQuestion& replaced) {
        throw EStateChanged(QStringLiteral("Το αρχείο %1 άλλαξε όσο ήταν ανοιχτή η ερώτηση.")
                                .arg(DisplayFileName(replaced.fileName()))
                                .toStdString());
    } catch (const SaveState::EEntryGone& gone) {
        const QString text = opening ? QStringLiteral("Το αρχείο %1 άλλαξε και δεν έχει πια το αποθηκευμένο παιχνίδι «%2».")
                                     : QStringLiteral("Το αρχείο %1 δεν έχει πια το αποθηκευμένο παιχνίδι «%2».");
        // Both arguments are filled in by one arg() call, so a file name that itself contains %2
        // is not mistaken for the entry's place.
        throw EStateChanged(
            text.arg(DisplayFileName(gone.fileName()), EntryName(QString::fromStdString(gone.entry()))).toStdString());
    }
}

// Only OtherGame names the file; the other questions leave fileName unused. A value outside the
// four cases gives an empty text.
QString QuestionText(SaveState::Question question, const std::filesystem::path& fileName)
{
    QString text;
    switch (question) {
    case SaveState::Question::OtherGame:
        text = QStringLiteral("Το αρχείο %1 δεν μοιάζει με αποθηκευμένο παιχνίδι του Super Mario World. Να γραφτούν "
                              "οι αλλαγές;")
                   .arg(DisplayFileName(fileName));
        break;
    case SaveState::Question::OverwriteNewer:
        text = QStringLiteral(
            "Το αρχείο άλλαξε από άλλο πρόγραμμα μετά το άνοιγμά του. Να γραφτούν οι τιμές του παραθύρου;");
        break;
    case SaveState::Question::Restore:
        text = QStringLiteral("Να επανέλθει το αρχείο όπως ήταν πριν από την πρώτη αποθήκευση του Kestrove;");
        break;
    case SaveState::Question::RestoreChanged:
        text = QStringLiteral("Το αρχείο άλλαξε από άλλο πρόγραμμα μετά την τελευταία εγγραφή του Kestrove. Να "
                              "επανέλθει όπως ήταν πριν από την πρώτη αποθήκευση του Kestrove; Η τωρινή του μορφή θα "
                              "κρατηθεί στα αντίγραφα ασφαλείας.");
        break;
    }
    return text;
}
