#pragma once
// A rounded translucent panel of the settings panels. Main thread only.

#include <QFrame>
#include <optional>

#include "platform/ui/Palette.h"

namespace orvalis::settingspanel {

// A frame painted with a rounded background of `fill` (a palette role at `opacity`).
class RoundedFrame : public QFrame {
public:
    RoundedFrame(ui::Palette::Role role, double opacity, int radius, QWidget* parent = nullptr);
    // Grey instead of a palette role.
    static RoundedFrame* grey(double opacity, int radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<ui::Palette::Role> role_;
    double opacity_;
    int radius_;
};

}  // namespace orvalis::settingspanel
