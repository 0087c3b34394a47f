/*
 * Works out where a top-level window goes so that the window and its frame sit centred on a screen
 * or on another window. The two public centring functions choose a target rectangle; a shared
 * helper subtracts the frame margins from the problem by computing a client position, then sets
 * the geometry. Margins come from the X server when XCB is built in and a frame is announced,
 * otherwise from the difference between Qt's two geometries.
 */
#include "platform/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#ifdef KESTROVE_HAVE_XCB
#include <xcb/xcb.h>
#endif

QMargins FrameMargins(const QWidget* window)
{
#ifdef KESTROVE_HAVE_XCB
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && x11->connection() && window->internalWinId()) {
        xcb_connection_t* connection = x11->connection();
        // Interned once, on the first call that has both a connection and a native window; every
        // later call reuses the result.
        static const xcb_atom_t extents = [connection] {
            const char name[] = "_NET_FRAME_EXTENTS";
            xcb_intern_atom_reply_t* reply =
                xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
            const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(reply);
            return atom;
        }();
        if (extents != XCB_ATOM_NONE) {
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                connection,
                xcb_get_property(connection, 0, static_cast<xcb_window_t>(window->internalWinId()), extents,
                                 XCB_ATOM_CARDINAL, 0, 4),
                nullptr);
            std::optional<QMargins> announced;
            // Four 32-bit values make 16 bytes. A window without the property yields format 0, and
            // Qt's figures below are used.
            if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
                std::uint32_t ltrb[4];
                std::memcpy(ltrb, xcb_get_property_value(reply), sizeof ltrb);
                // X counts device pixels.
                const qreal ratio = window->devicePixelRatioF();
                // The property is ordered left, right, top, bottom, but QMargins takes left, top,
                // right, bottom, hence 0, 2, 1, 3. At ratio 2 a top of 74 becomes 37.
                announced = QMargins(qRound(ltrb[0] / ratio), qRound(ltrb[2] / ratio), qRound(ltrb[1] / ratio),
                                     qRound(ltrb[3] / ratio));
            }
            std::free(reply);
            if (announced)
                return *announced;
        }
    }
#endif
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

QPoint CentredClientPos(const QWidget* window, const QRect& area)
{
    const QMargins margins = FrameMargins(window);
    // Only the size counts here: a 400 x 300 client with margins 1, 30, 1, 1 gives a 402 x 331
    // frame.
    QRect frame(QPoint(), window->geometry().marginsAdded(margins).size());
    frame.moveCenter(area.center());
    return frame.topLeft() + QPoint(margins.left(), margins.top());
}

QRect AvailableArea(const QWidget* window)
{
    const QScreen* target = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return target ? target->availableGeometry() : QRect();
}

namespace {

// Placed by the client's own position, which does not depend on what Qt
// believes the frame to be.
void PlaceCentredOn(QWidget* window, const QRect& area)
{
    // Without a screen the area is empty, and the window stays where it is.
    if (area.isEmpty())
        return;
    window->setGeometry(QRect(CentredClientPos(window, area), window->size()));
}

}  // namespace

void CenterOnScreen(QWidget* window)
{
    PlaceCentredOn(window, AvailableArea(window));
}

void CenterOnWindow(QWidget* window, const QWidget* other)
{
    if (!other) {
        CenterOnScreen(window);
        return;
    }
    // other may be a child widget; the frame belongs to its top-level window.
    const QWidget* win = other->window();
    PlaceCentredOn(window, win->geometry().marginsAdded(FrameMargins(win)));
}
