#include "platform/MessageBoxes.h"

#include "platform/Application.h"
#include "platform/DialogSeamPrivate.h"
#include "platform/Form.h"

#include <QAbstractButton>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#ifdef KESTROVE_HAVE_XCB
#include <xcb/xcb.h>
#endif
#include <QEvent>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The frame the window manager put around a top-level window: as the
// window manager announces it on X11 (_NET_FRAME_EXTENTS, which Qt may not
// have read yet when the frame comes late), otherwise as Qt knows it.
QMargins FrameMargins(const QWidget* window)
{
#ifdef KESTROVE_HAVE_XCB
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && x11->connection() && window->internalWinId()) {
        xcb_connection_t* connection = x11->connection();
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
            if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
                std::uint32_t ltrb[4];
                std::memcpy(ltrb, xcb_get_property_value(reply), sizeof ltrb);
                // X counts device pixels.
                const qreal ratio = window->devicePixelRatioF();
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

// A parentless modal box, captioned with the application title, showing its
// text as plain text (every blank kept, "<" and "&" shown as they are),
// centred on the screen with its frame. Qt places a box before the window
// manager has framed it, and a window manager may add the frame (or place
// the window by its own rules) some time after the box is shown, telling
// only through the X properties and configure events of the window: the box
// checks its frame after each of those, and after Qt's own move, resize and
// show events, and moves it back to the centre while it is elsewhere.
class CentredBox : public QMessageBox, public QAbstractNativeEventFilter {
public:
    CentredBox(QMessageBox::Icon icon, const QString& text) : QMessageBox(icon, TApplication::title(), text)
    {
        setTextFormat(Qt::PlainText);
        setWindowModality(Qt::ApplicationModal);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override
    {
        Q_UNUSED(result);
        // X11: a PropertyNotify (the frame's extents, the window's state)
        // or a ConfigureNotify of this box's window. The frame is checked
        // once Qt has handled the event, from the event loop.
        if (eventType != "xcb_generic_event_t" || !internalWinId())
            return false;
        const auto* event = static_cast<const unsigned char*>(message);
        constexpr unsigned char PropertyNotify = 28, ConfigureNotify = 22;
        const unsigned char type = event[0] & 0x7f;
        std::uint32_t window = 0;
        if (type == PropertyNotify)
            std::memcpy(&window, event + 4, sizeof window);
        else if (type == ConfigureNotify)
            std::memcpy(&window, event + 8, sizeof window);
        else
            return false;
        if (window == internalWinId())
            QMetaObject::invokeMethod(
                this, [this] { centre(); }, Qt::QueuedConnection);
        return false;
    }

protected:
    bool event(QEvent* event) override
    {
        const bool result = QMessageBox::event(event);
        switch (event->type()) {
        case QEvent::Show:
            moves_ = 0;
            centre();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowActivate:
        case QEvent::UpdateRequest:
            centre();
            break;
        default:
            break;
        }
        return result;
    }

private:
    // Moves the box so that its frame is centred, unless it is already;
    // a window manager that keeps refusing the place is not fought forever.
    void centre()
    {
        constexpr int MostMoves = 16;
        if (!isVisible() || moves_ >= MostMoves)
            return;
        const QScreen* target = screen() ? screen() : QGuiApplication::primaryScreen();
        if (!target)
            return;
        const QMargins margins = FrameMargins(this);
        QRect frame(QPoint(), geometry().marginsAdded(margins).size());
        frame.moveCenter(target->availableGeometry().center());
        // Placed by the client's own position, which does not depend on
        // what Qt believes the frame to be.
        const QPoint client = frame.topLeft() + QPoint(margins.left(), margins.top());
        if (geometry().topLeft() == client)
            return;
        ++moves_;
        setGeometry(QRect(client, size()));
    }

    int moves_ = 0;
};

// What a box shows, for the dialog seam's record.
DialogSeam::ShownBox Described(const QMessageBox& box)
{
    DialogSeam::ShownBox shown{box.windowTitle(), box.icon(), box.text(), {}, {}, {}};
    for (QAbstractButton* button : box.buttons())
        shown.buttons << button->text();
    if (box.defaultButton())
        shown.defaultButton = box.defaultButton()->text();
    if (box.escapeButton())
        shown.escapeButton = box.escapeButton()->text();
    return shown;
}

// A box with a single "OK" button.
void showBox(QMessageBox::Icon icon, const QString& text)
{
    CentredBox box(icon, text);
    // A plain "OK": the platform theme may translate, decorate or iconify the standard button.
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    ok->setText(QStringLiteral("OK"));
    ok->setIcon(QIcon());
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    if (DialogSeam::isRecording()) {
        DialogSeam::detail::record(Described(box));
        return;
    }
    box.exec();
}

}  // namespace

bool ShowQuestion(const QString& text, const QString& yesText, const QString& noText)
{
    CentredBox box(QMessageBox::Question, text);
    QPushButton* yes = box.addButton(yesText, QMessageBox::YesRole);
    QPushButton* no = box.addButton(noText, QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    if (DialogSeam::isRecording()) {
        // Answered as the user would: the pending answer's button, or
        // Return's (the default button) when none is pending.
        DialogSeam::detail::record(Described(box));
        const std::optional<bool> answer = DialogSeam::detail::takeNextQuestionAnswer();
        if (!answer)
            return box.defaultButton() == yes;
        return *answer;
    }
    box.exec();
    return box.clickedButton() == yes;
}

void ShowMessage(const QString& text)
{
    showBox(QMessageBox::NoIcon, text);
}

void ShowErrorBox(const QString& text)
{
    showBox(QMessageBox::Critical, WithFullStop(text));
}

QString WithFullStop(const QString& text)
{
    // A surrogate pair's last unit is above "." as well, as its code point is.
    if (!text.isEmpty() && text.back().unicode() > u'.')
        return text + u'.';
    return text;
}
