#pragma once
// Building blocks shared by the settings panels (Qt widgets): symbol icons, header rows,
// grey cards, rounded translucent panels and segmented choices. Main thread only.

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Palette.h"

namespace orvalis::settingspanel {

// A label showing the system symbol `name` at `pointSize` in `role`'s colour.
QLabel* symbolLabel(const std::string& name, int pointSize, ui::Palette::Role role, QWidget* parent = nullptr);
// Text in the given style: headline (bold body), body, caption (smaller), secondary colour.
enum class TextStyle { Headline, Body, Caption, Caption2, Title2, Title3 };
QLabel* textLabel(const std::string& text, TextStyle style, bool secondary, QWidget* parent = nullptr);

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

// A row of exclusive, checkable segments, one per (caption, value); the segment whose value
// equals the selected one is checked, none when no value matches. `onChoose` runs with the
// value of a segment the user clicks.
class SegmentedChoice : public QWidget {
    Q_OBJECT

public:
    SegmentedChoice(std::vector<std::pair<std::string, std::string>> segments,
                    std::function<void(const std::string&)> onChoose, QWidget* parent = nullptr);
    void setSelectedValue(const std::optional<std::string>& value);
    std::optional<std::string> selectedValue() const;
    QPushButton* segment(const std::string& caption) const;
    std::vector<QPushButton*> segments() const { return buttons_; }

private:
    std::vector<std::pair<std::string, std::string>> segments_;
    std::vector<QPushButton*> buttons_;
    std::function<void(const std::string&)> onChoose_;
    std::optional<std::string> selected_;
};

// Schedules `work` on the main queue after `delay` (milliseconds); replaceable in tests.
using DelayedScheduler = std::function<void(int delayMilliseconds, std::function<void()> work)>;
DelayedScheduler mainQueueScheduler();

// Puts `text` on the clipboard: clears it first, then sets the text.
void copyToClipboard(const std::string& text);

}  // namespace orvalis::settingspanel
