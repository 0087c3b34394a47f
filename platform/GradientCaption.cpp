/*
 * Draws and runs a window's title bar: a gradient, the window icon, the caption text and a close
 * box. Alt+Space, a right press on the bar and presses on the icon open the system menu through
 * showSystemMenu; the close box, Alt+F4, the menu's Close and an icon double click end in
 * closeWindow. A move is in one of two states: dragging_, for a held left button when the window
 * system does not take the move over, or moving_, from beginKeyboardMove to endMove with mouse and
 * keyboard grabbed. The bar also filters the events of its window, to repaint in time, and of the
 * menu, to see the icon's second press.
 */
#include "platform/GradientCaption.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QWindow>

namespace {

constexpr int iconSize = 16;

// The close box: a small raised button with a cross.
class CloseBox : public QAbstractButton {
public:
    explicit CloseBox(QWidget* parent) : QAbstractButton(parent)
    {
        // A click here leaves the keyboard focus with the control that has it.
        setFocusPolicy(Qt::NoFocus);
        setToolTip(QStringLiteral("Close"));
    }

protected:
    // The top and left edges stop one pixel short, so the upper right and lower left corners take
    // the colour of the bottom and right edges. While the box is down the two colours swap and the
    // inner dark line is left out.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect r = rect();
        const QPalette& pal = palette();
        painter.fillRect(r, pal.color(QPalette::Button));
        const bool sunken = isDown();
        painter.setPen(sunken ? pal.color(QPalette::Shadow) : pal.color(QPalette::Light));
        painter.drawLine(r.topLeft(), r.topRight() - QPoint(1, 0));
        painter.drawLine(r.topLeft(), r.bottomLeft() - QPoint(0, 1));
        painter.setPen(sunken ? pal.color(QPalette::Light) : pal.color(QPalette::Shadow));
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
        if (!sunken) {
            painter.setPen(pal.color(QPalette::Dark));
            painter.drawLine(r.bottomLeft() + QPoint(1, -1), r.bottomRight() - QPoint(1, 1));
            painter.drawLine(r.topRight() + QPoint(-1, 1), r.bottomRight() - QPoint(1, 1));
        }

        // A cross of two-pixel strokes, 8 x 7 pixels, centred.
        const int left = (r.width() - 8) / 2 + (sunken ? 1 : 0);
        const int top = (r.height() - 7) / 2 + (sunken ? 1 : 0);
        painter.setPen(pal.color(QPalette::ButtonText));
        // Row i holds a two-pixel piece of each stroke, at left + i and at left + 6 - i; both meet
        // in row 3. In a 16 x 14 box left is 4 and top is 3, or 5 and 4 while pressed.
        for (int i = 0; i < 7; ++i) {
            painter.drawLine(left + i, top + i, left + i + 1, top + i);
            painter.drawLine(left + 6 - i, top + i, left + 7 - i, top + i);
        }
    }
};

// Step 0 gives exactly "from" and step steps - 1 exactly "to", so steps must be at least 2. In
// whole numbers: from 0 to 255, step 64 of 128 gives 255 * 64 / 127 = 128. Alpha is not carried
// over.
QColor mix(const QColor& from, const QColor& to, int step, int steps)
{
    const auto channel = [&](int a, int b) { return a + (b - a) * step / (steps - 1); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

}  // namespace

TRxGradientCaption::TRxGradientCaption(QWidget* parent)
    : QWidget(parent), moveAction_(new QAction(QStringLiteral("&Move"), this)),
      closeAction_(new QAction(QStringLiteral("&Close"), this)), closeBox_(new CloseBox(this))
{
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    closeBox_->setObjectName(QStringLiteral("CloseBox"));

    // The system menu speaks English, as the platform's error texts do. Its
    // actions exist from the start (Alt+F4); the menu is made when first
    // opened, which keeps a form's start-up lighter.
    moveAction_->setObjectName(QStringLiteral("MoveAction"));
    closeAction_->setObjectName(QStringLiteral("CloseAction"));
    closeAction_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    closeAction_->setShortcutContext(Qt::WindowShortcut);
    QFont bold = QApplication::font("QMenu");
    bold.setBold(true);
    closeAction_->setFont(bold);
    // The action lives on the bar too, so that Alt+F4 works anywhere in the window.
    addAction(closeAction_);

    connect(moveAction_, &QAction::triggered, this, &TRxGradientCaption::beginKeyboardMove);
    connect(closeAction_, &QAction::triggered, this, &TRxGradientCaption::closeWindow);
    connect(closeBox_, &QAbstractButton::clicked, this, &TRxGradientCaption::closeWindow);

    // The position is worked out when the key is pressed, so the menu opens under the bar wherever
    // the window is by then.
    auto* menuKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    menuKey->setContext(Qt::WindowShortcut);
    connect(menuKey, &QShortcut::activated, this, [this] { showSystemMenu(mapToGlobal(QPoint(0, height()))); });

    if (parent)
        parent->window()->installEventFilter(this);
}

QString TRxGradientCaption::caption() const
{
    return caption_;
}

// The title goes one way only: setting the window's title later leaves the bar's text alone.
// TForm::fixClientSize relies on this when the caption and the title differ. A bar without a
// parent is its own window and gets no title.
void TRxGradientCaption::setCaption(const QString& caption)
{
    caption_ = caption;
    if (window() != this)
        window()->setWindowTitle(caption);
    update();
}

QColor TRxGradientCaption::startColor() const
{
    return startColor_;
}

void TRxGradientCaption::setStartColor(const QColor& color)
{
    startColor_ = color;
    update();
}

QColor TRxGradientCaption::gradientStart(bool active) const
{
    // The inactive bar fades from dark grey to a lighter grey.
    return active ? startColor_ : palette().color(QPalette::Active, QPalette::Dark);
}

QColor TRxGradientCaption::gradientEnd(bool active) const
{
    // The palette's highlight is the active-caption colour.
    return active ? palette().color(QPalette::Active, QPalette::Highlight)
                  : palette().color(QPalette::Active, QPalette::Midlight);
}

// Like the gradient's palette colours, this names the Active group even for the inactive bar, so
// the look depends on the argument alone and not on the palette group the widget is in.
QColor TRxGradientCaption::textColor(bool active) const
{
    return active ? palette().color(QPalette::Active, QPalette::HighlightedText)
                  : palette().color(QPalette::Active, QPalette::Window);
}

// Until a font is set it is derived anew on each call, so a later change of the window's font
// shows at the next repaint.
QFont TRxGradientCaption::captionFont() const
{
    if (captionFont_)
        return *captionFont_;
    QFont font = window()->font();
    font.setBold(true);
    return font;
}

void TRxGradientCaption::setCaptionFont(const QFont& font)
{
    captionFont_ = font;
    update();
}

// In the 18-pixel bar this is x 2 to 17 and y 1 to 16.
QRect TRxGradientCaption::iconRect() const
{
    return QRect(2, (height() - iconSize) / 2, iconSize, iconSize);
}

// The two extra pixels on each side take in the bar's left edge and its full height. The position
// is global because presses that went to the open menu are tested here too.
bool TRxGradientCaption::onIcon(const QPoint& globalPos) const
{
    return iconRect().adjusted(-2, -2, 2, 2).contains(mapFromGlobal(globalPos));
}

QMenu* TRxGradientCaption::systemMenu()
{
    if (!systemMenu_) {
        systemMenu_ = new QMenu(this);
        systemMenu_->setObjectName(QStringLiteral("SystemMenu"));
        systemMenu_->addAction(moveAction_);
        systemMenu_->addSeparator();
        systemMenu_->addAction(closeAction_);
        // Presses on the icon while the menu is open (see eventFilter).
        systemMenu_->installEventFilter(this);
    }
    return systemMenu_;
}

// Clearing the time keeps an opening by key or right button from counting as the first half of a
// double click. popup() returns at once, without waiting for a choice, so mousePressEvent can
// store the time of a left press right after this call.
void TRxGradientCaption::showSystemMenu(const QPoint& globalPos)
{
    iconPressTime_.reset();
    systemMenu()->popup(globalPos);
}

void TRxGradientCaption::closeWindow()
{
    // Also reached by the second half of a double click once the window has
    // gone: it closes once.
    if (window()->isVisible())
        window()->close();
}

// The window's place during the move is moveOrigin_ plus the pointer's travel from
// moveCursorStart_. Putting the pointer on that start first makes the travel zero, so the window
// does not jump. The keyboard grab is needed because the bar takes no focus.
void TRxGradientCaption::beginKeyboardMove()
{
    QWidget* win = window();
    moving_ = true;
    moveOrigin_ = win->pos();
    moveCursorStart_ = mapToGlobal(rect().center());
    QCursor::setPos(moveCursorStart_);
    grabMouse(Qt::SizeAllCursor);
    grabKeyboard();
}

// Both grabs must be released on every way out of a move, or the rest of the application gets no
// input; end a move only through here.
void TRxGradientCaption::endMove(bool keep)
{
    if (!moving_)
        return;
    moving_ = false;
    releaseMouse();
    releaseKeyboard();
    if (!keep)
        window()->move(moveOrigin_);
}

void TRxGradientCaption::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool active = isActiveWindow();
    const QColor from = gradientStart(active);
    const QColor to = gradientEnd(active);
    const int w = width();
    for (int i = 0; i < gradientSteps; ++i) {
        // Both edges come from the same formula, so neighbouring bands meet without gaps and the
        // last ends at w. With w = 300 the first bands are 0 to 2 and 2 to 4; with w = 100 some
        // bands are empty and are skipped.
        const int left = w * i / gradientSteps;
        const int right = w * (i + 1) / gradientSteps;
        if (right > left)
            painter.fillRect(left, 0, right - left, height(), mix(from, to, i, gradientSteps));
    }

    const QIcon icon = window()->windowIcon();
    if (!icon.isNull())
        icon.paint(&painter, iconRect());

    // The icon's room is kept even when there is no icon. In a bar 300 wide the text runs from 21
    // to 278, as the close box starts at 282.
    const int textLeft = iconRect().right() + 4;
    const int textRight = closeBox_->geometry().left() - 4;
    if (textRight > textLeft) {
        const QFont font = captionFont();
        painter.setFont(font);
        painter.setPen(textColor(active));
        const QRect textRect(textLeft, 0, textRight - textLeft, height());
        const QString shown = QFontMetrics(font).elidedText(caption_, Qt::ElideRight, textRect.width());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
}

// No layout manages the close box. In the 18-pixel bar it sits 2 pixels from the top, bottom and
// right edges.
void TRxGradientCaption::resizeEvent(QResizeEvent*)
{
    const QSize box(16, 14);
    closeBox_->setGeometry(width() - 2 - box.width(), (height() - box.height()) / 2, box.width(), box.height());
}

void TRxGradientCaption::mousePressEvent(QMouseEvent* event)
{
    // Must come first: a press during a keyboard move only ends it, and does not also open the
    // menu or start a drag.
    if (moving_) {
        endMove(true);
        return;
    }
    if (onIcon(event->globalPosition().toPoint())) {
        if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
            showSystemMenu(mapToGlobal(QPoint(0, height())));
            if (event->button() == Qt::LeftButton)
                iconPressTime_ = event->timestamp();
        }
        return;
    }
    if (event->button() == Qt::RightButton) {
        showSystemMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    window()->activateWindow();
    QWindow* handle = window()->windowHandle();
    if (handle && handle->startSystemMove())
        return;
    // No window manager to move us: follow the mouse ourselves.
    dragging_ = true;
    // The pointer's place within the window, kept constant while dragging: a press at (130, 108)
    // on a window at (100, 100) gives (30, 8), and the pointer at (150, 118) then puts the window
    // at (120, 110).
    dragOffset_ = event->globalPosition().toPoint() - window()->pos();
}

void TRxGradientCaption::mouseMoveEvent(QMouseEvent* event)
{
    if (moving_) {
        window()->move(moveOrigin_ + event->globalPosition().toPoint() - moveCursorStart_);
        return;
    }
    if (dragging_ && (event->buttons() & Qt::LeftButton))
        window()->move(event->globalPosition().toPoint() - dragOffset_);
}

void TRxGradientCaption::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragging_ = false;
}

// QWidget's own handler would pass the event to mousePressEvent as another press.
void TRxGradientCaption::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The window has no other size to switch to. (On the icon the second
    // press goes to the system menu the first one opened: see eventFilter.)
    event->accept();
}

void TRxGradientCaption::keyPressEvent(QKeyEvent* event)
{
    if (!moving_) {
        QWidget::keyPressEvent(event);
        return;
    }
    constexpr int step = 8;
    QWidget* win = window();
    switch (event->key()) {
    case Qt::Key_Left:
        win->move(win->pos() - QPoint(step, 0));
        break;
    case Qt::Key_Right:
        win->move(win->pos() + QPoint(step, 0));
        break;
    case Qt::Key_Up:
        win->move(win->pos() - QPoint(0, step));
        break;
    case Qt::Key_Down:
        win->move(win->pos() + QPoint(0, step));
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        endMove(true);
        break;
    case Qt::Key_Escape:
        endMove(false);
        break;
    default:
        break;
    }
    // Moves the reference point so that the next mouse move goes on from where the key left the
    // window. With the origin at (100, 100) and the pointer at (300, 110), Right puts the window
    // at (108, 100) and the start becomes (292, 110): 100 + 300 - 292 is 108 again. moveOrigin_
    // stays, so Escape still undoes the whole move.
    if (moving_)
        moveCursorStart_ = QCursor::pos() - (win->pos() - moveOrigin_);
}

// After a change of parent the bar may belong to another window, whose events it must then filter.
// Installing the filter twice on one window does not make it run twice.
void TRxGradientCaption::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::PaletteChange)
        update();
    else if (event->type() == QEvent::ParentChange && parentWidget())
        parentWidget()->window()->installEventFilter(this);
    QWidget::changeEvent(event);
}

bool TRxGradientCaption::eventFilter(QObject* watched, QEvent* event)
{
    // While the system menu is open it receives every press. A left press on
    // the icon closes the menu (and does not open it again); when it follows
    // the press that opened the menu within the double-click time, it is a
    // double click on the icon and closes the window, like Close in the menu.
    if (watched == systemMenu_ &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && onIcon(mouse->globalPosition().toPoint())) {
            // With an interval of 400 ms, presses at 1000 and 1300 close the window; a second
            // press at 1500 only hides the menu. Without a stored time it is never a double click.
            const bool doubleClick =
                iconPressTime_ && mouse->timestamp() - *iconPressTime_ <= quint64(QApplication::doubleClickInterval());
            iconPressTime_.reset();
            systemMenu_->hide();
            if (doubleClick)
                closeWindow();
            return true;
        }
        return false;
    }
    // Events of a window the bar has since left are ignored. The window's own events are only
    // observed here and go on to it.
    if (watched == window()) {
        switch (event->type()) {
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::ActivationChange:
        case QEvent::WindowIconChange:
            update();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
