// Dropping files on the editor window, delivered as the window system
// delivers a drag: to the window, which hands it to the control under the
// pointer.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QWindow>
#include <gtest/gtest.h>

#include "editor/EditorWindow.h"
#include "platform/MessageBoxes.h"
#include "platform/OpenDialog.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/StateFile.h"

namespace fs = std::filesystem;

namespace {

using Fields = std::map<std::int32_t, unsigned char>;

// Sends the editor's native window the events of a drag, from enter and move to drop or leave, and
// checks what the editor does with the data. File addresses are percent-encoded, packed by urls()
// and passed to drop(), which aims at the centre of a control and reports whether the drag was
// taken. The tests then look at the open state's path, the lives box and the message boxes. States
// differ in their lives, so the number in the box tells which file was opened.
constexpr int Lives = Samples::ZsnesOffset::Lives;

// The path goes from bytes to percent codes without becoming a QString, so a name that is not
// valid UTF-8 survives: "a\xFF.zst" ends in "a%FF.zst". The slash is left out of the encoding to
// keep the folders apart.
QUrl FileUrl(const fs::path& file)
{
    // Percent-encoded bytes, as a file manager puts them on the clipboard.
    return QUrl::fromEncoded(QByteArray("file://") + QByteArray(file.c_str()).toPercentEncoding("/"));
}

// The events go to the QWindow and not to the target widget, so Qt itself has to find the widget
// under the point, as in a real drag.
class EditorWindowDropTest : public EditorFixture {
protected:
    // Drags `data` over the point of `target` and, when the window takes it,
    // drops it there. Returns whether the drag was accepted.
    bool drop(QMimeData* data, QWidget* target)
    {
        // The drag events only point to the data, so it is owned here until the last of them has
        // been handled, whether the drag is taken or not.
        std::unique_ptr<QMimeData> owned(data);
        QWindow* window = editor->windowHandle();
        // Events sent to the window carry positions relative to it, so the centre of the target is
        // mapped from its own coordinates.
        const QPointF at = target->mapTo(editor.get(), QPointF(target->rect().center()));
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &move);
        // The answer comes from the move, the last event before the button would be released, and
        // not from the enter.
        const bool accepted = move.isAccepted();
        if (accepted) {
            // The drop carries the action that the move settled on.
            QDropEvent dropped(at, move.dropAction(), data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &dropped);
        } else {
            // A drag that is not taken still has to end, or the window would go on holding its
            // target when the next drag enters.
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(window, &leave);
        }
        return accepted;
    }
    // The caller owns the result; drop() takes it over. An empty list gives data without any
    // address.
    static QMimeData* urls(const QList<QUrl>& list)
    {
        auto* data = new QMimeData;
        data->setUrls(list);
        return data;
    }
    QLineEdit* lives() { return control<QLineEdit>("txtLives"); }
};

// Every part of the window takes one dropped state: each label, value box,
// list and button, the caption bar and the client area's free space, before
// a state is open (the boxes are disabled then) and after.
const char* const WindowParts[] = {"lblLives",
                                   "lblCoins",
                                   "lblMarioType",
                                   "lblNumOfLevelsCompleted",
                                   "lblBrightness",
                                   "lblYoshi",
                                   "lblTime",
                                   "lblBonusGameAmount",
                                   "lblSpareItem",
                                   "txtLives",
                                   "txtCoins",
                                   "cbMarioType",
                                   "txtNumOfLevelsComp",
                                   "txtBrightness",
                                   "cbYoshi",
                                   "txtTime",
                                   "txtBonusGameAmount",
                                   "cbSpareItem",
                                   "cmdSave",
                                   "cmdRedBlocks",
                                   "cmdBlueBlocks",
                                   "cmdYellowBlocks",
                                   "cmdGreenBlocks",
                                   "cmdSaveGame",
                                   "cmdLoad",
                                   "cmdClose",
                                   "cmdAbout",
                                   "RxGradientCaption1",
                                   "clientArea"};

TEST_F(EditorWindowDropTest, OneStateFileDroppedAnywhereOpensIt)
{
    for (const bool firstOpen : {false, true}) {
        for (const char* target : WindowParts) {
            SCOPED_TRACE(std::string(target) + (firstOpen ? " after a state" : " before any state"));
            // gtest calls these two once around the whole test, so each of the 58 rounds (29
            // parts, with and without an open state) calls them itself to start afresh.
            TearDown();
            SetUp();
            StateFile first(Fields{{Lives, 3}}, "first.zst");
            // The Greek letters and the space make this name depend on the percent-encoding being
            // undone correctly.
            StateFile state(Fields{{Lives, 7}}, "Σώσιμο 2.zs2");
            if (firstOpen) {
                TOpenDialog::setNextFileName(QPath(first.path()));
                control<QPushButton>("cmdLoad")->click();
                ASSERT_EQ(editor->stateFile(), first.path());
            }
            ASSERT_TRUE(drop(urls({FileUrl(state.path())}), control(target)));
            EXPECT_TRUE(TMessageBox::takeShown().isEmpty());
            EXPECT_EQ(editor->stateFile(), state.path());
            EXPECT_EQ(lives()->text(), QStringLiteral("7")) << "the name is not typed into the box";
            EXPECT_TRUE(control("cmdSave")->isEnabled());
            EXPECT_EQ(editor->cdcLoadZST()->fileName(), QPath(state.path()));
            // Opening only reads: neither the dropped state nor the one open before it may change.
            EXPECT_TRUE(state.changes().empty());
            EXPECT_TRUE(first.changes().empty());
        }
    }
}

TEST_F(EditorWindowDropTest, SeveralFilesAFolderOrARemoteAddressAreNotTaken)
{
    StateFile first(Fields{{Lives, 3}}, "first.zst");
    StateFile second(Fields{{Lives, 4}}, "second.zst");
    // A state is opened first so that there is something to lose: its path and its 3 lives must
    // outlast every refused drag.
    TOpenDialog::setNextFileName(QPath(first.path()));
    control<QPushButton>("cmdLoad")->click();
    struct Case {
        const char* what;
        QList<QUrl> list;
    };
    // The folder is a local address and the remote one ends in .zst, so neither being local nor
    // having the right ending is enough by itself.
    const Case cases[] = {
        {"two files", {FileUrl(first.path()), FileUrl(second.path())}},
        {"a folder", {FileUrl(first.folder())}},
        {"a remote address", {QUrl(QStringLiteral("https://www.example.org/mario.zst"))}},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        for (const char* target : WindowParts) {
            SCOPED_TRACE(std::string(c.what) + " on " + target);
            EXPECT_FALSE(drop(urls(c.list), control(target)));
            EXPECT_TRUE(TMessageBox::takeShown().isEmpty());
            EXPECT_EQ(editor->stateFile(), first.path());
            EXPECT_EQ(lives()->text(), QStringLiteral("3"));
        }
    }
}

TEST_F(EditorWindowDropTest, ADroppedFileThatIsNotAStateIsRefused)
{
    StateFile state;
    const fs::path script = state.folder() / "x.zsh";
    StateFile::Write(script, "echo hi\n");
    // The drag itself is accepted, since this is a single local file; the refusal comes as a
    // message box after the drop.
    EXPECT_TRUE(drop(urls({FileUrl(script)}), control("lblLives")));
    const auto boxes = TMessageBox::takeShown();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, NotAStateMessage(script));
    EXPECT_FALSE(control("cmdSave")->isEnabled());
    EXPECT_TRUE(editor->stateFile().empty());
    // The next Open starts where the refused file is.
    EXPECT_EQ(editor->cdcLoadZST()->fileName(), QPath(script));
    EXPECT_EQ(StateFile::Read(script), "echo hi\n");
}

// A name that is not valid UTF-8 arrives as its bytes, never as the
// lookalike whose name holds U+FFFD.
TEST_F(EditorWindowDropTest, ADroppedNameThatIsNoTextOpensItsOwnFile)
{
    // EF BF BD is U+FFFD in UTF-8, the character that a decoder puts in place of the stray FF. A
    // path that went through text would therefore name this sibling, and the box would show 5
    // instead of 6.
    StateFile sibling(Fields{{Lives, 5}}, "a\xEF\xBF\xBD.zst");
    const fs::path invalid = sibling.folder() / "a\xFF.zst";
    StateFile::Write(invalid, StateFile::Content({{Lives, 6}}));
    ASSERT_TRUE(drop(urls({FileUrl(invalid)}), control("lblLives")));
    EXPECT_TRUE(TMessageBox::takeShown().isEmpty());
    EXPECT_EQ(editor->stateFile(), invalid);
    EXPECT_EQ(lives()->text(), QStringLiteral("6"));
}

// Text is still typed into a value box by dropping it, within its limit.
TEST_F(EditorWindowDropTest, PlainTextDroppedOnAValueBoxIsInsertedWithinItsLimit)
{
    StateFile state(Fields{{Lives, 3}});
    TOpenDialog::setNextFileName(QPath(state.path()));
    control<QPushButton>("cmdLoad")->click();
    // The limit counts what is already in the box: with the 3 left in it, only one more character
    // would fit. Emptied, it takes the first two of "12345".
    lives()->clear();
    auto* text = new QMimeData;
    text->setText(QStringLiteral("12345"));
    EXPECT_TRUE(drop(text, lives()));
    EXPECT_EQ(lives()->text(), QStringLiteral("12"));
    // Dropped text is not taken for a file name, so the same state stays open.
    EXPECT_EQ(editor->stateFile(), state.path());
    EXPECT_TRUE(TMessageBox::takeShown().isEmpty());
}

}  // namespace
