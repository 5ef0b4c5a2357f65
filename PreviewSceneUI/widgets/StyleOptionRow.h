#pragma once
// A caption-style choice of the preview settings page. Main thread only.

#include <QAbstractButton>

#include "PreviewSceneUI/CameraLabelStyle.h"

class QLabel;

namespace orvalis {

// One choice of caption style: a check mark and the six sample captions of `style`.
class StyleOptionRow : public QAbstractButton {
    Q_OBJECT

public:
    StyleOptionRow(CameraLabelStyle style, QWidget* parent = nullptr);
    CameraLabelStyle style() const { return style_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CameraLabelStyle style_;
    bool selected_ = false;
    QLabel* mark_ = nullptr;
};

}  // namespace orvalis
