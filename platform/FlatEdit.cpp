#include "platform/FlatEdit.h"

#include "platform/FlatLook.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <climits>

namespace {

// What a paste or a drop inserts into a one-line edit: the text up to its
// first line break.
QString firstLine(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]"));
    const qsizetype end = text.indexOf(lineBreak);
    return end < 0 ? text : text.left(end);
}

// The Paste entry of the edit's standard context menu: named "edit-paste" in
// newer Qt versions, found by its (translated) text in older ones.
QAction* pasteAction(const QMenu* menu)
{
    const QString paste = QLineEdit::tr("&Paste");
    for (QAction* action : menu->actions())
        if (action->objectName() == QLatin1String("edit-paste") || action->text().section(u'\t', 0, 0) == paste)
            return action;
    return nullptr;
}

}  // namespace

TFlatEdit::TFlatEdit(QWidget* parent) : QLineEdit(parent)
{
    // The border is the flat style's (drawn with the panel).
    setStyle(TFlatStyle::instance());
    setFrame(false);
    setTextMargins(2, 1, 2, 1);
    // The box takes its parent's colour (the button face), not the window colour.
    QPalette pal = palette();
    pal.setBrush(QPalette::Base, pal.window());
    setPalette(pal);
    setAttribute(Qt::WA_Hover);
}

int TFlatEdit::typingLimit() const
{
    return typingLimit_;
}

void TFlatEdit::setTypingLimit(int limit)
{
    typingLimit_ = qMax(0, limit);
}

QColor TFlatEdit::colorBorder() const
{
    return FlatLook::OrDefault(colorBorder_, FlatLook::Border(palette()));
}

void TFlatEdit::setColorBorder(const QColor& color)
{
    colorBorder_ = color;
    update();
}

int TFlatEdit::room() const
{
    if (typingLimit_ == 0)
        return INT_MAX;
    return typingLimit_ - int(text().size() - selectedText().size());
}

void TFlatEdit::pasteWithinLimit(QClipboard::Mode mode)
{
    if (isReadOnly())
        return;
    QString clip = firstLine(QGuiApplication::clipboard()->text(mode));
    const int space = room();
    if (clip.size() > space) {
        if (space <= 0) {
            QApplication::beep();
            return;
        }
        clip.truncate(space);
    }
    if (!clip.isEmpty() || hasSelectedText())
        insert(clip);
}

void TFlatEdit::keyPressEvent(QKeyEvent* event)
{
    if (!isReadOnly()) {
        if (event == QKeySequence::Paste) {
            pasteWithinLimit(QClipboard::Clipboard);
            event->accept();
            return;
        }
        const QString typed = event->text();
        const bool printable = !typed.isEmpty() && typed.at(0).isPrint();
        if (printable && typed.size() > room()) {
            QApplication::beep();
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TFlatEdit::inputMethodEvent(QInputMethodEvent* event)
{
    // The text an input method commits replaces its replacement range (and
    // the selection) like typed text, within the same limit.
    const QString commit = event->commitString();
    const int space = typingLimit_ == 0 ? INT_MAX : room() + event->replacementLength();
    if (!isReadOnly() && commit.size() > space) {
        QInputMethodEvent limited(event->preeditString(), event->attributes());
        limited.setCommitString(commit.left(qMax(0, space)), event->replacementStart(), event->replacementLength());
        QLineEdit::inputMethodEvent(&limited);
        event->accept();
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

void TFlatEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (QAction* paste = pasteAction(menu)) {
        paste->disconnect(SIGNAL(triggered()));
        paste->disconnect(SIGNAL(triggered(bool)));
        connect(paste, &QAction::triggered, this, [this] { pasteWithinLimit(QClipboard::Clipboard); });
    }
    menu->popup(event->globalPos());
}

void TFlatEdit::mouseReleaseEvent(QMouseEvent* event)
{
    // The middle button pastes the selection, where the system keeps one.
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection() && !isReadOnly()) {
        deselect();
        setCursorPosition(cursorPositionAt(event->position().toPoint()));
        pasteWithinLimit(QClipboard::Selection);
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void TFlatEdit::dropEvent(QDropEvent* event)
{
    if (isReadOnly() || !event->mimeData()->hasText()) {
        QLineEdit::dropEvent(event);
        return;
    }
    // Text moved within the box leaves its old place: that much room comes back.
    const bool moveWithin = event->source() == this && event->dropAction() == Qt::MoveAction;
    const int space =
        typingLimit_ == 0 ? INT_MAX : typingLimit_ - int(text().size()) + (moveWithin ? int(selectedText().size()) : 0);
    const QString whole = event->mimeData()->text();
    QString dropped = firstLine(whole);
    if (dropped.size() > space) {
        if (space <= 0) {
            event->ignore();
            return;
        }
        dropped.truncate(space);
    }
    if (dropped == whole) {
        QLineEdit::dropEvent(event);
        return;
    }
    QMimeData limited;
    limited.setText(dropped);
    QDropEvent limitedEvent(event->position(), event->possibleActions(), &limited, event->buttons(), event->modifiers(),
                            event->type());
    limitedEvent.setDropAction(event->dropAction());
    QLineEdit::dropEvent(&limitedEvent);
    event->setDropAction(limitedEvent.dropAction());
    event->setAccepted(limitedEvent.isAccepted());
}
