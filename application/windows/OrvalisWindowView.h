#pragma once
// The root of every document window: owns the window's store, asks it to load the window's
// file when the window is first shown (and again when the file changes), and fills the window
// host with what is particular to glTF files: the empty-window texts, an animation menu in the
// top-leading corner and an open-with menu at the end of the control bar (also offered in the
// failed state). Main thread only.

#include <QWidget>
#include <memory>
#include <optional>

#include "application/OrvalisStore.h"
#include "platform/foundation/Url.h"

namespace orvalis {

class ScenePreviewWindowHost;

class OrvalisWindowView : public QWidget {
public:
    static constexpr const char* emptyTitle = "No GLTF File Opened";
    static constexpr const char* emptySubtitle = "Use Ctrl+O or drag a .gltf file onto the app icon.";

    explicit OrvalisWindowView(std::optional<Url> initialFileURL, QWidget* parent = nullptr);
    ~OrvalisWindowView() override;

    const std::optional<Url>& initialFileURL() const { return initialFileURL_; }
    // A new file for this window: opened at once once the window has been shown, else by its
    // first show (none changes nothing).
    void setInitialFileURL(std::optional<Url> url);
    bool initialLoadDone() const { return initialLoadDone_; }

    OrvalisStore& store() const { return *store_; }
    ScenePreviewWindowHost* host() const { return host_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::optional<Url> initialFileURL_;
    std::shared_ptr<OrvalisStore> store_;
    bool initialLoadDone_ = false;
    ScenePreviewWindowHost* host_ = nullptr;
};

}  // namespace orvalis
