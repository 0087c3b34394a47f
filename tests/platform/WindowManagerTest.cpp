// Boxes and forms centred on the screen with their frame, under a real
// window manager that frames and places a window only after Qt has shown it:
// openbox on a private X server (tests/support/under-openbox.sh), at each of
// the screen sizes below. The frame is measured as the X server has it, not
// as Qt believes it to be.
#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/MessageBoxes.h"
#include "tests/platform/PlatformTest.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>

namespace {

struct Screen {
    int width;
    int height;
    QPoint centre;
};

// The screens the boxes are tried on, with the point their frame must be
// centred on (openbox reserves no part of the screen).
const Screen Screens[] = {
    {1280, 800, {640, 400}},
    {1024, 768, {512, 384}},
    {1280, 1024, {640, 512}},
};

// How long a window manager may take to frame and place a window before the
// test gives up: a deadline for a failure, not a wait a pass depends on.
constexpr int GiveUpMs = 30000;

xcb_connection_t* Connection()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t Root()
{
    return xcb_setup_roots_iterator(xcb_get_setup(Connection())).data->root;
}

const Screen* ThisScreen()
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(Connection())).data;
    for (const Screen& s : Screens)
        if (s.width == screen->width_in_pixels && s.height == screen->height_in_pixels)
            return &s;
    return nullptr;
}

xcb_atom_t Atom(const char* name)
{
    xcb_connection_t* c = Connection();
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool HasProperty(xcb_window_t window, const char* name)
{
    xcb_connection_t* c = Connection();
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4), nullptr),
        &std::free);
    return reply && reply->type != XCB_ATOM_NONE;
}

// The actions the window manager offers for a window (_NET_WM_ALLOWED_ACTIONS),
// by their atoms' names.
QStringList AllowedActions(xcb_window_t window)
{
    xcb_connection_t* c = Connection();
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, Atom("_NET_WM_ALLOWED_ACTIONS"), XCB_ATOM_ATOM, 0, 64),
                               nullptr),
        &std::free);
    QStringList names;
    if (!reply || reply->format != 32)
        return names;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i) {
        std::unique_ptr<xcb_get_atom_name_reply_t, decltype(&std::free)> name(
            xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atoms[i]), nullptr), &std::free);
        if (name)
            names << QString::fromLatin1(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
    }
    return names;
}

// Runs the event loop until done() holds or the time is up.
bool WaitFor(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(GiveUpMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Shows a modal box and looks at it every 10 ms from its own modal loop;
// closes it once look(box) holds, or when the time is up.
void WatchBox(const std::function<void()>& show, const std::function<bool(QWidget*)>& look)
{
    const QDeadlineTimer deadline(GiveUpMs);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* shown = QApplication::activeModalWidget();
        if (!shown || !shown->isVisible())
            return;
        if (look(shown) || deadline.hasExpired())
            shown->close();
    });
    poll.start(10);
    show();
    poll.stop();
}

// Where a window is, frame included, as the X server has it: its top-level
// ancestor (the window manager's frame once it manages the window).
struct Placement {
    bool managed = false;  // reparented into a frame, shown, frame extents announced
    QRect frame;
};

Placement PlacementOf(xcb_window_t client)
{
    xcb_connection_t* c = Connection();
    const xcb_window_t root = Root();
    xcb_window_t top = client;
    for (;;) {
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr), &std::free);
        if (!tree)
            return {};
        if (tree->parent == root)
            break;
        top = tree->parent;
    }
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr), &std::free);
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, top), nullptr), &std::free);
    if (!geometry || !attributes)
        return {};
    Placement placement;
    placement.frame = QRect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                            geometry->height + 2 * geometry->border_width);
    placement.managed =
        top != client && attributes->map_state == XCB_MAP_STATE_VIEWABLE && HasProperty(client, "_NET_FRAME_EXTENTS");
    return placement;
}

// The frame's centre is the screen's, to the pixel an odd size leaves over.
bool CentredOn(const QRect& frame, const QPoint& centre)
{
    return std::abs(2 * frame.x() + frame.width() - 2 * centre.x()) <= 1 &&
           std::abs(2 * frame.y() + frame.height() - 2 * centre.y()) <= 1;
}

std::string Describe(const Placement& placement)
{
    const QRect& f = placement.frame;
    return (placement.managed ? "frame " : "not yet managed, frame ") + std::to_string(f.width()) + "x" +
           std::to_string(f.height()) + " at (" + std::to_string(f.x()) + ", " + std::to_string(f.y()) + "), centre (" +
           std::to_string(f.x() + f.width() / 2) + ", " + std::to_string(f.y() + f.height() / 2) + ")";
}

class UnderWindowManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Connection())
            GTEST_FAIL() << "not on X11: run through tests/support/under-openbox.sh with QT_QPA_PLATFORM=xcb";
        screen = ThisScreen();
        ASSERT_NE(screen, nullptr) << "a screen size this test has no row for";
        // openbox announces itself on the root window once it manages the screen.
        ASSERT_TRUE(WaitFor([] { return HasProperty(Root(), "_NET_SUPPORTING_WM_CHECK"); }))
            << "no window manager took the screen";
    }

    const Screen* screen = nullptr;
};

}  // namespace

TEST_F(UnderWindowManager, BoxesAreCentredWithTheirFrame)
{
    const struct {
        const char* kind;
        std::function<void()> show;
    } boxes[] = {
        {"message", [] { ShowMessage(QStringLiteral("Ενεργοποιήθηκε ο πράσινος διακόπτης")); }},
        {"error", [] { ShowErrorBox(QStringLiteral("Cannot open file /home/user/Super Mario World.zst")); }},
        {"long error",
         [] {
             ShowErrorBox(QStringLiteral("Το αρχείο /home/user/παιχνίδια/snes/Super Mario World (USA).state1 "
                                         "δεν είναι αποθηκευμένο παιχνίδι SNES που γνωρίζει το Kestrove"));
         }},
        {"question",
         [] {
             ShowQuestion(QStringLiteral("Το αρχείο άλλαξε από τότε που φορτώθηκε.\nΝα αποθηκευτεί;"),
                          QStringLiteral("Ναι"), QStringLiteral("Όχι"));
         }},
    };
    for (const auto& box : boxes) {
        // Measured while the box is up, from its own modal loop; the box is
        // closed once its frame is centred, or when the time is up.
        Placement last;
        bool centred = false;
        WatchBox(box.show, [&](QWidget* shown) {
            last = PlacementOf(shown->winId());
            centred = last.managed && CentredOn(last.frame, screen->centre);
            return centred;
        });
        EXPECT_TRUE(centred) << box.kind << " box on " << screen->width << "x" << screen->height << ": "
                             << Describe(last);
    }
}

TEST_F(UnderWindowManager, BoxesShowTheWholeCaptionAndAreNotMaximised)
{
    // A one-word text makes the narrowest box. openbox's own theme needs a
    // frame of 136 pixels for "Kestrove" in its title font beside the
    // window icon and the close box; with the minimise and maximise buttons
    // it would need 36 more.
    TApplication::setTitle(QStringLiteral("Kestrove"));
    const auto offersMaximising = [](const QStringList& actions) {
        return actions.contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE_HORZ")) ||
               actions.contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE_VERT"));
    };
    for (const auto& box : NarrowestBoxes) {
        // The window manager frames a window, then reads its hints and size
        // again as they come: the box is looked at until it is as it should
        // be (or the time is up), and what it was last is checked.
        Placement last;
        QStringList actions;
        bool managed = false;
        WatchBox(box.show, [&](QWidget* shown) {
            last = PlacementOf(shown->winId());
            actions = AllowedActions(shown->winId());
            managed = last.managed && !actions.isEmpty();
            return managed && actions.contains(QStringLiteral("_NET_WM_ACTION_CLOSE")) && !offersMaximising(actions) &&
                   last.frame.width() >= 136;
        });
        ASSERT_TRUE(managed) << box.kind << " box: " << Describe(last);
        EXPECT_TRUE(actions.contains(QStringLiteral("_NET_WM_ACTION_CLOSE"))) << box.kind;
        // openbox keeps minimising for every dialog, whatever the window
        // asks for (it reads no button out of the Motif hints), but a box
        // of a fixed size is not maximised.
        for (const char* offered : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
            EXPECT_FALSE(actions.contains(QLatin1String(offered))) << box.kind << " box offers " << offered;
        EXPECT_GE(last.frame.width(), 136) << box.kind << " box: " << Describe(last);
    }
}

TEST_F(UnderWindowManager, FormsAreCentredOnTheScreen)
{
    // A form draws its own frame and caption; the window manager adds none.
    const struct {
        int width;
        int height;
    } forms[] = {{610, 226}, {344, 161}, {301, 77}};
    for (const auto& size : forms) {
        TForm form;
        form.clientArea()->resize(size.width, size.height);
        form.fixClientSize();
        form.centerOnScreen();
        form.show();
        // Looked at until it is centred with no frame around it (or the time
        // is up); what it was last is checked.
        Placement last;
        WaitFor([&] {
            last = PlacementOf(form.winId());
            return last.managed && CentredOn(last.frame, screen->centre) && last.frame.size() == form.size();
        });
        EXPECT_TRUE(last.managed && CentredOn(last.frame, screen->centre))
            << size.width << "x" << size.height << " form on " << screen->width << "x" << screen->height << ": "
            << Describe(last);
        EXPECT_EQ(last.frame.size(), form.size()) << "a frame added to a form that has its own";
    }
}
