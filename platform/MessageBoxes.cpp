#include "platform/MessageBoxes.h"

#include "platform/Application.h"
#include "platform/WindowPlacement.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QPushButton>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

namespace {

// What the test hooks hold.
struct TestHooks {
    std::optional<bool> nextAnswer;
    std::function<void()> onNextQuestion;
    bool recording = false;
    QList<TMessageBox::Shown> shown;
};

TestHooks& hooks()
{
    static TestHooks h;
    return h;
}

}  // namespace

// A parentless modal box, captioned with the application title, showing its
// text as plain text (every blank kept, "<" and "&" shown as they are),
// centred on the screen with its frame. Qt places a box before the window
// manager has framed it, and a window manager may add the frame (or place
// the window by its own rules) some time after the box is shown, telling
// only through the X properties and configure events of the window: the box
// checks its frame after each of those, and after Qt's own move, resize and
// show events, and moves it back to the centre while it is elsewhere.
TMessageBox::TMessageBox(QMessageBox::Icon icon, const QString& text)
    : QMessageBox(icon, TApplication::title(), text, QMessageBox::NoButton, nullptr,
                  // A title bar with the window menu and a close button;
                  // nothing to minimise or maximise a box with.
                  Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                      Qt::WindowCloseButtonHint)
{
    // QMessageBox adds its own hints to the flags it is given.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setTextFormat(Qt::PlainText);
    setWindowModality(Qt::ApplicationModal);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

TMessageBox::~TMessageBox() = default;

int TMessageBox::minimumCaptionWidth() const
{
    // Window managers draw the caption in a bold face, often larger than the
    // application's: the title font, bold, a quarter wider; beside it the
    // window icon, the close box and the bar's padding, each about as wide
    // as the bar is high.
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    if (font.pointSizeF() < QApplication::font().pointSizeF())
        font.setPointSizeF(QApplication::font().pointSizeF());
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int bar = metrics.height() + 8;
    return metrics.horizontalAdvance(windowTitle()) * 5 / 4 + 3 * bar;
}

bool TMessageBox::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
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

bool TMessageBox::event(QEvent* event)
{
    const bool result = QMessageBox::event(event);
    switch (event->type()) {
    case QEvent::Show:
        moves_ = 0;
        keepCaptionWidth();
        centre();
        break;
    case QEvent::LayoutRequest:
        // QMessageBox fixes its size to its contents here.
        keepCaptionWidth();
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

void TMessageBox::keepCaptionWidth()
{
    const int least = minimumCaptionWidth();
    if (width() < least)
        setFixedWidth(least);
}

void TMessageBox::centre()
{
    constexpr int MostMoves = 16;
    if (!isVisible() || moves_ >= MostMoves)
        return;
    const QRect area = AvailableArea(this);
    if (area.isEmpty())
        return;
    const QPoint client = CentredClientPos(this, area);
    if (geometry().topLeft() == client)
        return;
    ++moves_;
    setGeometry(QRect(client, size()));
}

void TMessageBox::setRecording(bool on)
{
    hooks().recording = on;
}

bool TMessageBox::isRecording()
{
    return hooks().recording;
}

QList<TMessageBox::Shown> TMessageBox::takeShown()
{
    return std::exchange(hooks().shown, {});
}

void TMessageBox::setNextAnswer(bool yes)
{
    hooks().nextAnswer = yes;
}

void TMessageBox::setOnNextQuestion(std::function<void()> action)
{
    hooks().onNextQuestion = std::move(action);
}

void TMessageBox::resetTestHooks()
{
    hooks() = TestHooks{};
}

namespace {

// Appends what a box shows to the test hooks' record.
void Record(const QMessageBox& box)
{
    TMessageBox::Shown shown{box.windowTitle(), box.icon(), box.text(), {}, {}, {}};
    for (QAbstractButton* button : box.buttons())
        shown.buttons << button->text();
    if (box.defaultButton())
        shown.defaultButton = box.defaultButton()->text();
    if (box.escapeButton())
        shown.escapeButton = box.escapeButton()->text();
    hooks().shown.append(shown);
}

// A box with a single "OK" button.
void showBox(QMessageBox::Icon icon, const QString& text)
{
    TMessageBox box(icon, text);
    // A plain "OK": the platform theme may translate, decorate or iconify the standard button.
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    ok->setText(QStringLiteral("OK"));
    ok->setIcon(QIcon());
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    if (TMessageBox::isRecording()) {
        Record(box);
        return;
    }
    box.exec();
}

}  // namespace

bool ShowQuestion(const QString& text, const QString& yesText, const QString& noText)
{
    TMessageBox box(QMessageBox::Question, text);
    QPushButton* yes = box.addButton(yesText, QMessageBox::YesRole);
    QPushButton* no = box.addButton(noText, QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    if (TMessageBox::isRecording()) {
        // Answered as the user would: the pending answer's button, or
        // Return's (the default button) when none is pending.
        Record(box);
        if (auto action = std::exchange(hooks().onNextQuestion, {}))
            action();
        const std::optional<bool> answer = std::exchange(hooks().nextAnswer, std::nullopt);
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
