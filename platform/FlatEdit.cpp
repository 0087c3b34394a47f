#include "platform/FlatEdit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>

namespace {

const QColor flatBorder(160, 150, 131);

// What a paste inserts into a one-line edit: the text up to its first line break.
QString firstLine(const QString& text)
{
    const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
    return end < 0 ? text : text.left(end);
}

}  // namespace

TFlatEdit::TFlatEdit(QWidget* parent)
    : QLineEdit(parent)
{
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

int TFlatEdit::room() const
{
    return typingLimit_ - int(text().size() - selectedText().size());
}

void TFlatEdit::pasteWithinLimit(bool fromSelection)
{
    if (isReadOnly())
        return;
    const QClipboard::Mode mode = fromSelection ? QClipboard::Selection : QClipboard::Clipboard;
    QString clip = QGuiApplication::clipboard()->text(mode);
    if (typingLimit_ > 0) {
        clip = firstLine(clip);
        const int space = room();
        if (space <= 0 && !clip.isEmpty()) {
            QApplication::beep();
            return;
        }
        clip.truncate(space);
    }
    insert(clip);
}

void TFlatEdit::keyPressEvent(QKeyEvent* event)
{
    if (typingLimit_ > 0 && !isReadOnly()) {
        if (event == QKeySequence::Paste) {
            pasteWithinLimit(false);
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
    if (typingLimit_ > 0 && !event->commitString().isEmpty()
        && event->commitString().size() > room() + event->replacementLength()) {
        QString commit = event->commitString();
        commit.truncate(qMax(0, room()));
        QInputMethodEvent limited(event->preeditString(), event->attributes());
        limited.setCommitString(commit, event->replacementStart(), event->replacementLength());
        QLineEdit::inputMethodEvent(&limited);
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

void TFlatEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (typingLimit_ > 0) {
        if (QAction* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
            paste->disconnect(SIGNAL(triggered()));
            paste->disconnect(SIGNAL(triggered(bool)));
            connect(paste, &QAction::triggered, this, [this] { pasteWithinLimit(false); });
        }
    }
    menu->popup(event->globalPos());
}

void TFlatEdit::mouseReleaseEvent(QMouseEvent* event)
{
    // The X11 middle-button paste of the selection.
    if (typingLimit_ > 0 && event->button() == Qt::MiddleButton
        && QGuiApplication::clipboard()->supportsSelection() && !isReadOnly()) {
        deselect();
        setCursorPosition(cursorPositionAt(event->position().toPoint()));
        pasteWithinLimit(true);
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void TFlatEdit::dropEvent(QDropEvent* event)
{
    if (typingLimit_ > 0 && event->mimeData()->hasText()) {
        const bool moveWithin = event->source() == this && event->dropAction() == Qt::MoveAction;
        const int space = typingLimit_ - int(text().size()) + (moveWithin ? int(selectedText().size()) : 0);
        QString dropped = firstLine(event->mimeData()->text());
        if (dropped.size() > space) {
            if (space <= 0) {
                event->ignore();
                return;
            }
            dropped.truncate(space);
            QMimeData limited;
            limited.setText(dropped);
            QDropEvent limitedEvent(event->position(), event->possibleActions(), &limited,
                                    event->buttons(), event->modifiers(), event->type());
            limitedEvent.setDropAction(event->dropAction());
            QLineEdit::dropEvent(&limitedEvent);
            event->setDropAction(limitedEvent.dropAction());
            event->setAccepted(limitedEvent.isAccepted());
            return;
        }
    }
    QLineEdit::dropEvent(event);
}

void TFlatEdit::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    painter.setPen(flatBorder);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
