#include "platform/ui/MainQueueBinding.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/Dispatch.h"

namespace orvalis::ui {
namespace {

// Work travels in an event of its own: Qt owns the event from the post on and deletes it on
// the receiver's thread, after running it or when the receiver goes with the event still
// queued. So what the work holds (controllers, stores, scenes of the GUI thread) is always
// released on the GUI thread. A queued functor call would not do: its slot object is shared
// with the posting thread, which releases the work whenever the GUI thread ran it first.
class WorkEvent final : public QEvent {
public:
    static QEvent::Type workType() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    explicit WorkEvent(dispatch::Work work) : QEvent(workType()), work_(std::move(work)) {}
    void run() { work_(); }

private:
    dispatch::Work work_;
};

class WorkReceiver final : public QObject {
public:
    using QObject::QObject;
    bool event(QEvent* event) override {
        if (event->type() != WorkEvent::workType()) return QObject::event(event);
        static_cast<WorkEvent*>(event)->run();
        return true;
    }
};

// The receiver of posted work on the GUI thread. Its `destroyed` notice (sent before Qt
// discards the events still queued for it) waits for a post in progress and closes the
// binding, so work in flight when the owner goes is dropped as well.
struct Binding {
    std::mutex mutex;
    QObject* receiver = nullptr;
    bool alive = true;
};

// Work posted once the owner is gone: never run, and kept until the GUI thread binds the
// queue again, which releases it there (work still here when the program ends is never
// released rather than released on the wrong thread).
struct DroppedWork {
    std::mutex mutex;
    std::vector<dispatch::Work> items;
};

DroppedWork& droppedWork() {
    static auto* dropped = new DroppedWork();  // lives until the process ends
    return *dropped;
}

}  // namespace

void MainQueueBinding::bind(QObject* owner) {
    if (!owner) owner = QCoreApplication::instance();
    if (!owner) return;
    auto binding = std::make_shared<Binding>();
    // A child of the owner lives on the owner's thread and goes with it.
    auto* receiver = new WorkReceiver(owner);
    binding->receiver = receiver;
    QObject::connect(receiver, &QObject::destroyed, [binding] {
        std::lock_guard lock(binding->mutex);
        binding->alive = false;
    });
    dispatch::mainQueue().bind(
        [binding](dispatch::Work work) {
            std::lock_guard lock(binding->mutex);
            if (!binding->alive) {  // the owner is gone: dropped
                auto& dropped = droppedWork();
                std::lock_guard droppedLock(dropped.mutex);
                dropped.items.push_back(std::move(work));
                return;
            }
            QCoreApplication::postEvent(binding->receiver, new WorkEvent(std::move(work)));
        },
        std::this_thread::get_id());
    // Released here, on the GUI thread, outside the lock.
    std::vector<dispatch::Work> released;
    {
        auto& dropped = droppedWork();
        std::lock_guard lock(dropped.mutex);
        released.swap(dropped.items);
    }
}

}  // namespace orvalis::ui
