#pragma once
// Makes one document window per opened file, each hosting an OrvalisWindowView, and keeps
// each window until it closes. The same file may be open in several windows; nothing is keyed
// by file. Main thread only.

#include <QObject>
#include <QWidget>
#include <map>

#include "platform/foundation/Url.h"

namespace orvalis {

class GltfWindowManager : public QObject {
public:
    static constexpr int windowWidth = 812;
    static constexpr int windowHeight = 644;

    // The process-wide manager, made on first use.
    static GltfWindowManager& shared();

    // Opens a new window for `url` (the file is not checked: a file that cannot be loaded
    // still gets its window, which shows the failed state), centred on the available area
    // of the screen, titled with the file name, then raises and activates it (a window
    // manager may refuse to bring it forward).
    QWidget* openWindow(const Url& url);

    // The open windows.
    const std::map<QWidget*, QWidget*>& windows() const { return windows_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::map<QWidget*, QWidget*> windows_;
};

}  // namespace orvalis
