#include "platform/ui/MainQueueBinding.h"

#include <QCoreApplication>
#include <QObject>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/foundation/Dispatch.h"

namespace orvalis::ui {
namespace {

// The receiver of posted work on the GUI thread. Its `destroyed` notice (sent before Qt
// discards the events still queued for it) waits for a post in progress and closes the
// binding, so work in flight when the owner goes is dropped as well.
struct Binding {
    std::mutex mutex;
    QObject* receiver = nullptr;
    bool alive = true;
};

}  // namespace

void MainQueueBinding::bind(QObject* owner) {
    if (!owner) owner = QCoreApplication::instance();
    if (!owner) return;
    auto binding = std::make_shared<Binding>();
    // A child of the owner lives on the owner's thread and goes with it.
    auto* receiver = new QObject(owner);
    binding->receiver = receiver;
    QObject::connect(receiver, &QObject::destroyed, [binding] {
        std::lock_guard lock(binding->mutex);
        binding->alive = false;
    });
    dispatch::mainQueue().bind(
        [binding](dispatch::Work work) {
            std::lock_guard lock(binding->mutex);
            if (!binding->alive) return;  // the owner is gone: dropped
            QMetaObject::invokeMethod(binding->receiver, std::move(work), Qt::QueuedConnection);
        },
        std::this_thread::get_id());
}

}  // namespace orvalis::ui
