/*
 * Declares the About tab, which keeps a credits flag in step with an optional sheet: the
 * constructor and setCreditsPresented make or close the sheet, and the event filter opens it when
 * the credits link is clicked.
 */
#pragma once
// The Settings window's About tab. Main thread only.

#include <QWidget>
#include <vector>

#include "application/windows/GltfRelatedProduct.h"

namespace orvalis {

class GltfAboutTabView : public QWidget {
    Q_OBJECT

public:
    GltfAboutTabView(bool isCreditsPresented, std::vector<GltfRelatedProduct> relatedProducts, QWidget* parent = nullptr);
    bool isCreditsPresented() const { return isCreditsPresented_; }
    void setCreditsPresented(bool presented);
    QWidget* creditsSheet() const { return creditsSheet_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isCreditsPresented_ = false;
    QWidget* creditsLink_ = nullptr;
    QWidget* creditsSheet_ = nullptr;
};

}  // namespace orvalis
