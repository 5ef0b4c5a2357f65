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

#include "PreviewSceneUI/widgets/RoundedFrame.h"
#include "PreviewSceneUI/widgets/SegmentedChoice.h"
#include "platform/ui/Palette.h"

namespace orvalis::settingspanel {

// A label showing the system symbol `name` at `pointSize` in `role`'s colour.
QLabel* symbolLabel(const std::string& name, int pointSize, ui::Palette::Role role, QWidget* parent = nullptr);
// Text in the given style: headline (bold body), body, caption (smaller), secondary colour.
enum class TextStyle { Headline, Body, Caption, Caption2, Title2, Title3 };
QLabel* textLabel(const std::string& text, TextStyle style, bool secondary, QWidget* parent = nullptr);

// Schedules `work` on the main queue after `delay` (milliseconds); replaceable in tests.
using DelayedScheduler = std::function<void(int delayMilliseconds, std::function<void()> work)>;
DelayedScheduler mainQueueScheduler();

// Puts `text` on the clipboard: clears it first, then sets the text.
void copyToClipboard(const std::string& text);

}  // namespace orvalis::settingspanel
