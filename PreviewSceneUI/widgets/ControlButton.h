#pragma once
// A button of the camera control bar. Main thread only.

#include <QAbstractButton>
#include <functional>
#include <string>

namespace orvalis {

// One circular 32 × 32 icon button without button chrome: accent-coloured on a faint
// accent disc while active, else in the primary colour on a clear background.
class ControlButton : public QAbstractButton {
    Q_OBJECT

public:
    // Where the icon comes from: a system symbol, or an image resource of the viewer kit
    // (":/orvalis/images/<name>.svg", drawn in the button's foreground colour).
    struct IconSource {
        enum class Kind { system, asset };
        Kind kind;
        std::string name;
        static IconSource system(std::string name) { return {Kind::system, std::move(name)}; }
        static IconSource asset(std::string name) { return {Kind::asset, std::move(name)}; }
        friend bool operator==(const IconSource&, const IconSource&) = default;
    };

    ControlButton(IconSource icon, bool isActive, std::function<void()> action, QWidget* parent = nullptr);

    const IconSource& iconSource() const { return icon_; }
    void setIconSource(IconSource icon);
    bool isActive() const { return isActive_; }
    void setActive(bool active);

    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    IconSource icon_;
    bool isActive_;
    std::function<void()> action_;
};

}  // namespace orvalis
