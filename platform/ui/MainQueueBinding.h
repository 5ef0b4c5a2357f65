#pragma once
// Binds the dispatch main queue to the Qt event loop of the GUI thread: work posted to the
// main queue from any thread runs there in posting order, delayed work items and repeating
// timers arrive through it, and nested event loops (menus, drags, dialogs) keep running it.
// Once the owner object is gone (the application object, in a program), work posted to the
// main queue is dropped, never run, until the queue is bound again. Posted work is released
// on the GUI thread, dropped work included (at the next binding; work dropped after the last
// one is never released).

class QObject;

namespace orvalis::ui {

class MainQueueBinding {
public:
    // Binds the main queue to the event loop of the thread that calls it (the GUI thread),
    // for as long as `owner` lives; none binds for the lifetime of the application object.
    // Work posted before the binding runs on the loop's next turns. Call on the GUI thread.
    static void bind(QObject* owner = nullptr);
};

}  // namespace orvalis::ui
