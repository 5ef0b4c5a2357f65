#pragma once
// What a window shows before the program has drawn it. Main thread only.

class QWidget;

namespace orvalis::ui {

// Has the display server fill the top-level `window` with its palette's window colour
// wherever the program has not drawn yet: as the window appears, before its first frame (which
// the toolkit puts together through OpenGL in a window that holds an OpenGL view, and which
// may come a moment later), and where it grows. Without it an X server shows those parts
// black. Follows the window's palette. Makes the window's native window when it has none yet;
// call it before the window is first shown. On a display server other than X11 it does
// nothing (there a window appears with its first frame).
void fillUndrawnAreasWithWindowColour(QWidget& window);

}  // namespace orvalis::ui
