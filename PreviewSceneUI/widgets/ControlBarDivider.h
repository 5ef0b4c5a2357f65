#pragma once
// The divider between groups of the camera control bar. Main thread only.

#include <QWidget>

namespace orvalis {

// The bar's divider: a line 20 points high in the secondary colour at 30 % opacity.
class ControlBarDivider : public QWidget {
    Q_OBJECT

public:
    explicit ControlBarDivider(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {1, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace orvalis
