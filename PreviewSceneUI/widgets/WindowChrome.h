#pragma once
// Three small bridges between the viewer window's widgets and the window they sit in.
//
// - WindowStyleAccessor gives the hosting window its title. Linux window managers draw the
//   title bar outside the content, so the system decorations are kept as they are.
// - MouseActivityTrackingView reports pointer movement, entry and exit over its whole window
//   without ever taking a click: it watches the application's events instead of receiving
//   them, and turns on mouse tracking for every widget of the window (an OpenGL widget gets
//   no moves without a pressed button otherwise). It reports only while its window is the
//   active window.
// - WindowTopInsetReader reports the height of the title-bar area inside the content, which
//   is 0 on Linux: the decoration lies outside the window's content, so counting the frame
//   minus the content would count it a second time.
//
// Each is a zero-size (or, for the tracking view, transparent) child of the host. The style
// and inset work is posted to the event loop and runs in a later turn, never during an
// update; a view whose widget is in no window by then does nothing. Main thread only.

#include <QWidget>

#include "PreviewSceneUI/widgets/MouseActivityTrackingView.h"
#include "PreviewSceneUI/widgets/WindowStyleAccessor.h"
#include "PreviewSceneUI/widgets/WindowTopInsetReader.h"

namespace orvalis {

// True when `view` sits inside a window other than itself (a widget that has no parent is
// "in no window" in the sense of the bridges above).
bool isInWindow(const QWidget* view);

}  // namespace orvalis
