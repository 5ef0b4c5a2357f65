#pragma once
// A segmented choice of the settings panels. Main thread only.

#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvalis::settingspanel {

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

}  // namespace orvalis::settingspanel
