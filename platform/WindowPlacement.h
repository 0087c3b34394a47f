#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

// Where a top-level window goes, its window manager's frame included. Forms
// (which draw their own frame) and message boxes (framed by the window
// manager, sometimes only after they are shown) are placed the same way.

// The frame the window manager put around a top-level window: as the window
// manager announces it on X11 (_NET_FRAME_EXTENTS, which Qt may not have
// read yet when the frame comes late), otherwise as Qt knows it.
QMargins FrameMargins(const QWidget* window);

// Where the window's client goes so that its frame is centred on area.
QPoint CentredClientPos(const QWidget* window, const QRect& area);

// The available area of the window's screen (the primary screen's while it
// has none); empty without a screen.
QRect AvailableArea(const QWidget* window);

// Moves a top-level window so that its frame is centred on the available
// area of its screen, or on another window's frame.
void CenterOnScreen(QWidget* window);
void CenterOnWindow(QWidget* window, const QWidget* other);
