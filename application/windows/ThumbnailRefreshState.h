#pragma once
// The thumbnail refresh the Settings window starts. Main thread only.

#include <QObject>
#include <QWidget>

#include "platform/foundation/Error.h"

namespace orvalis {

// Whether a thumbnail refresh runs. Kept for the whole process, not per window, so a
// Settings window closed and opened again during a refresh cannot start a second one.
class ThumbnailRefreshState : public QObject {
    Q_OBJECT

public:
    static ThumbnailRefreshState& shared();
    bool isRefreshing() const { return refreshing_; }
    // Starts a refresh unless one runs; a failure is shown as one alert over `alertParent`.
    void refresh(QWidget* alertParent);

signals:
    void refreshingChanged(bool refreshing);

private:
    void finish(const Status& status, QWidget* alertParent);
    bool refreshing_ = false;
};

}  // namespace orvalis
