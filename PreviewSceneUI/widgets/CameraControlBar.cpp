/*
 * Implements the camera control bar and its four widget kinds, each of which paints itself. A
 * press first runs the shared `onInteraction`, then one store operation; the store's change
 * notices come back through subscriptions. The bar's `refresh` sets the projection and wireframe
 * buttons' icons, active state and visibility, the lighting button repaints from its own
 * subscription, and each orientation button repaints when the camera label style default changes.
 * The bar reserves margins around its capsule and paints the capsule's shadow there by hand.
 */
#include "PreviewSceneUI/widgets/CameraControlBar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "PreviewSceneUI/CameraLabelStyle.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Palette.h"
#include "platform/ui/SystemSymbols.h"

// The kit's image resources are compiled into this static library.
static void initImageResources() { Q_INIT_RESOURCE(PreviewSceneImages); }

namespace orvalis {
namespace {

using ui::Palette::Role;

constexpr int kButtonSide = 32;
// The square a symbol is drawn into (a 14-point medium symbol).
constexpr int kSymbolSide = 18;
constexpr int kSpacing = 12;
constexpr int kPaddingX = 16;
constexpr int kPaddingY = 10;
// Room around the capsule for its shadow (blur 10, 5 downwards).
constexpr int kShadowBlur = 10;
constexpr int kShadowOffsetY = 5;

QColor roleColor(Role role, const QWidget* widget) { return ui::Palette::color(role, widget); }
QColor withOpacity(const QColor& c, double opacity) { return ui::Palette::withOpacity(c, opacity); }

void paintCircle(QPainter& painter, const QRectF& rect, const QColor& fill) {
    // A fully clear fill draws nothing, so an inactive or neutral button has no disc at all.
    if (fill.alpha() == 0) return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(rect);
}

// A kit image drawn in `tint`, keeping the image's coverage.
QPixmap assetPixmap(const std::string& name, int side, qreal ratio, const QColor& tint) {
    // Registers the static library's compiled resources before the ":/orvalis/images/" path is
    // looked up; a static library's Qt resources are not found without this registration.
    initImageResources();
    return ui::SystemSymbols::tintedPixmap(QStringLiteral(":/orvalis/images/") + QString::fromStdString(name) +
                                               QStringLiteral(".svg"),
                                           side, ratio, tint);
}

void drawCentred(QPainter& painter, const QRect& rect, const QPixmap& pixmap) {
    if (pixmap.isNull()) return;
    // The device-independent size divides out the pixel ratio, so an 18-point symbol rendered at
    // ratio 2 (36 pixels) is centred at (7, 7) in a 32-point button.
    const QSizeF size = pixmap.deviceIndependentSize();
    painter.drawPixmap(QPointF(rect.x() + (rect.width() - size.width()) / 2, rect.y() + (rect.height() - size.height()) / 2),
                       pixmap);
}

void makeChromeless(QAbstractButton& button) {
    button.setFixedSize(kButtonSide, kButtonSide);
    button.setCursor(Qt::ArrowCursor);
    // The buttons never take keyboard focus, so a press does not move focus away from the rest of
    // the window.
    button.setFocusPolicy(Qt::NoFocus);
}

}  // namespace

// ControlButton

ControlButton::ControlButton(IconSource icon, bool isActive, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), icon_(std::move(icon)), isActive_(isActive), action_(std::move(action)) {
    makeChromeless(*this);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // An empty action leaves the press with no effect.
        if (action_) action_();
    });
}

void ControlButton::setIconSource(IconSource icon) {
    // The setters return early when nothing changed, so `refresh`, which runs on every store
    // notice, only repaints buttons whose look actually changed.
    if (icon == icon_) return;
    icon_ = std::move(icon);
    update();
}

void ControlButton::setActive(bool active) {
    if (active == isActive_) return;
    isActive_ = active;
    update();
}

void ControlButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = roleColor(Role::Accent, this);
    // The inactive case passes a clear colour, which `paintCircle` skips.
    paintCircle(painter, rect(), isActive_ ? withOpacity(accent, 0.1) : QColor(Qt::transparent));
    const QColor foreground = isActive_ ? accent : roleColor(Role::Primary, this);
    const qreal ratio = devicePixelRatioF();
    // A system symbol gets a one-layer colour list; a kit image is tinted as a whole in the same
    // foreground colour.
    const QPixmap icon = icon_.kind == IconSource::Kind::system
                             ? ui::SystemSymbols::pixmap(icon_.name, kSymbolSide, ratio, {foreground})
                             : assetPixmap(icon_.name, kSymbolSide, ratio, foreground);
    drawCentred(painter, rect(), icon);
}

// ViewOrientationButton

ViewOrientationButton::ViewOrientationButton(ViewOrientation orientation, std::shared_ptr<PreviewSceneStoreProtocol> store,
                                             std::function<void()> onInteraction, UserDefaults& defaults,
                                             QWidget* parent)
    : QAbstractButton(parent),
      orientation_(orientation),
      store_(std::move(store)),
      onInteraction_(std::move(onInteraction)),
      defaults_(defaults) {
    makeChromeless(*this);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onInteraction_) onInteraction_();
        store_->setViewOrientation(orientation_);
    });
    // Also a change that another process writes redraws the caption and renames the button.
    defaultsSubscription_ = defaults_.subscribeIncludingOtherProcesses([this](const std::string& key) {
        // Changes to any other key are ignored.
        if (key != cameraLabelStyleKey) return;
        setAccessibleName(caption());
        update();
    });
    setAccessibleName(caption());  // what a screen reader says: the caption drawn
}

// The subscription handler captures `this`, so it is released first in the destructor.
ViewOrientationButton::~ViewOrientationButton() { defaultsSubscription_.reset(); }

std::string ViewOrientationButton::orientationLabel(ViewOrientation orientation,
                                                    const std::optional<std::string>& storedStyle) {
    const CameraLabelStyle style =
        storedStyle ? cameraLabelStyle(*storedStyle).value_or(CameraLabelStyle::xyz) : CameraLabelStyle::xyz;
    return std::string(orientationCaption(orientation, style));
}

QString ViewOrientationButton::caption() const {
    // The default is read on every call, so the painted caption and the accessible name always
    // follow the stored style without a cached copy.
    return QString::fromStdString(orientationLabel(orientation_, defaults_.stringForKey(cameraLabelStyleKey)));
}

void ViewOrientationButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = roleColor(Role::Primary, this);
    paintCircle(painter, rect(), withOpacity(primary, 0.05));
    QFont captionFont = font();
    captionFont.setPixelSize(12);
    captionFont.setBold(true);
    painter.setFont(captionFont);
    painter.setPen(primary);
    painter.drawText(rect(), Qt::AlignCenter, caption());
}

// LightingControlButton

LightingControlButton::LightingControlButton(std::shared_ptr<PreviewSceneStoreProtocol> store,
                                             std::function<void()> onInteraction, QWidget* parent)
    : QAbstractButton(parent), store_(std::move(store)), onInteraction_(std::move(onInteraction)) {
    makeChromeless(*this);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onInteraction_) onInteraction_();
        store_->cycleLightIntensity();
    });
    // Redrawn only when the level changed (or the store published a property of its own).
    subscription_ = store_->subscribe([this] {
        const StoreProperty changed = store_->changedProperty();
        // Notices about other single properties, such as the projection, do not repaint this
        // button.
        if (changed == StoreProperty::lightIntensity || changed == StoreProperty::other) update();
    });
}

// Cancelled first because the handler captures `this` and reads `store_`.
LightingControlButton::~LightingControlButton() { subscription_.cancel(); }

// For example, 1.005 against a default of 1.0 still counts as neutral.
bool LightingControlButton::isNeutral(double level, double defaultLevel) { return std::abs(level - defaultLevel) < 0.01; }

// With levels {0.5, 1, 1.5, 2} and level 1.5: lo 0.5, hi 2, span 1.5, f ≈ 0.667, fill ≈ 0.733;
// level 0.5 gives 0.2 and any level above 2 is capped at 1.0.
double LightingControlButton::fillLevel(double level, double defaultLevel, const std::vector<double>& levels) {
    const double lo = levels.empty() ? defaultLevel : *std::min_element(levels.begin(), levels.end());
    const double hi = levels.empty() ? defaultLevel : *std::max_element(levels.begin(), levels.end());
    // The 0.001 floor avoids a division by zero when all levels are equal; with an empty list any
    // level above the default therefore fills fully.
    const double span = std::max(0.001, hi - lo);
    const double f = (level - lo) / span;
    // Not above 0 (a level not a number too) is the lowest fill.
    if (!(f > 0)) return 0.2;
    return std::min(1.0, f) * 0.8 + 0.2;
}

void LightingControlButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The store is read on every paint, so the button holds no copy of the level.
    const double level = store_->lightIntensity();
    const double neutralLevel = store_->defaultLightIntensity();
    const bool neutral = isNeutral(level, neutralLevel);
    const QColor primary = roleColor(Role::Primary, this);
    const QColor accent = roleColor(Role::Accent, this);
    paintCircle(painter, rect(), neutral ? QColor(Qt::transparent) : withOpacity(accent, 0.1));
    // One colour when neutral; else the disc in the accent colour and the rays in the
    // accent colour as strong as the level.
    const std::vector<QColor> layers =
        neutral ? std::vector<QColor>{primary}
                : std::vector<QColor>{accent, withOpacity(accent, fillLevel(level, neutralLevel, store_->lightIntensityLevels()))};
    drawCentred(painter, rect(), ui::SystemSymbols::pixmap("light.max", kSymbolSide, devicePixelRatioF(), layers));
}

// ControlBarDivider

ControlBarDivider::ControlBarDivider(QWidget* parent) : QWidget(parent) { setFixedSize(1, 20); }

void ControlBarDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), withOpacity(roleColor(Role::Secondary, this), 0.3));
}

// CameraControlBar

CameraControlBar::CameraControlBar(std::shared_ptr<PreviewSceneStoreProtocol> store, std::function<void()> onInteraction,
                                   QWidget* trailingAccessory, QWidget* parent, UserDefaults& defaults)
    : QWidget(parent), store_(std::move(store)), onInteraction_(std::move(onInteraction)) {
    auto* row = new QHBoxLayout(this);
    row->setSpacing(kSpacing);
    // Horizontal margins are 10 + 16 = 26, top 10 + 10 = 20, and bottom 10 + 5 + 10 = 25, the
    // extra 5 leaving room for the shadow's downward offset.
    row->setContentsMargins(kShadowBlur + kPaddingX, kShadowBlur + kPaddingY, kShadowBlur + kPaddingX,
                            kShadowBlur + kShadowOffsetY + kPaddingY);
    // The bar always takes its layout's size hint, so it shrinks or grows when the wireframe
    // button is hidden or shown.
    row->setSizeConstraint(QLayout::SetFixedSize);
    const auto interacted = [this] {
        // `onInteraction_` is read at press time, not copied when the lambda is made.
        if (onInteraction_) onInteraction_();
    };

    // Created without a parent; `addWidget` below reparents each button to the bar, which then
    // owns and destroys it.
    resetButton_ = new ControlButton(ControlButton::IconSource::system("viewfinder"), false, [this, interacted] {
        interacted();
        store_->resetCamera();
    });
    projectionButton_ = new ControlButton(ControlButton::IconSource::system("perspective"), false, [this, interacted] {
        interacted();
        store_->toggleOrthographic();
    });
    wireframeButton_ = new ControlButton(ControlButton::IconSource::system("cube.fill"), false, [this, interacted] {
        interacted();
        store_->toggleWireframe();
    });
    // The lighting button handles its own press and store subscription, sharing the bar's store
    // and `onInteraction`.
    lightingButton_ = new LightingControlButton(store_, onInteraction_);
    // The symbol buttons' names for a screen reader (the bar has no tooltips).
    const auto named = [](QWidget* button, const char* name) {
        button->setAccessibleName(QString::fromStdString(Bundle::main().localizedString(name, name)));
    };
    named(resetButton_, "Reset Camera");
    named(projectionButton_, "Switch Projection");
    named(wireframeButton_, "Toggle Wireframe");
    named(lightingButton_, "Change Lighting");

    row->addWidget(resetButton_, 0, Qt::AlignVCenter);
    row->addWidget(new ControlBarDivider, 0, Qt::AlignVCenter);
    row->addWidget(projectionButton_, 0, Qt::AlignVCenter);
    row->addWidget(wireframeButton_, 0, Qt::AlignVCenter);
    row->addWidget(lightingButton_, 0, Qt::AlignVCenter);
    row->addWidget(new ControlBarDivider, 0, Qt::AlignVCenter);
    // One button per entry of `allViewOrientations`, in that order, each also kept for
    // `orientationButtons()`.
    for (const ViewOrientation orientation : allViewOrientations) {
        auto* button = new ViewOrientationButton(orientation, store_, onInteraction_, defaults);
        orientationButtons_.push_back(button);
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    // The third divider appears only when an accessory is given.
    if (trailingAccessory) {
        row->addWidget(new ControlBarDivider, 0, Qt::AlignVCenter);
        row->addWidget(trailingAccessory, 0, Qt::AlignVCenter);
    }

    subscription_ = store_->subscribe([this] { refresh(); });
    // Needed once by hand: the buttons start with the perspective and solid-cube icons, inactive
    // and visible, whatever the store holds.
    refresh();
}

CameraControlBar::~CameraControlBar() { subscription_.cancel(); }

void CameraControlBar::refresh() {
    const bool orthographic = store_->isOrthographic();
    // In orthographic mode the icon switches from a system symbol to the kit's "Orthographic"
    // image.
    projectionButton_->setIconSource(orthographic ? ControlButton::IconSource::asset("Orthographic")
                                                  : ControlButton::IconSource::system("perspective"));
    projectionButton_->setActive(orthographic);
    const bool wireframe = store_->isWireframeEnabled();
    wireframeButton_->setIconSource(ControlButton::IconSource::system(wireframe ? "cube.transparent" : "cube.fill"));
    wireframeButton_->setActive(wireframe);
    // A store without a wireframe form hides the button, which then takes no room in the row.
    wireframeButton_->setVisible(store_->supportsWireframe());
}

QRectF CameraControlBar::capsuleRect() const {
    // Undoes the shadow parts of the margins: a 300 × 77 bar gives a capsule at (10, 10), 280 ×
    // 52.
    return QRectF(rect()).adjusted(kShadowBlur, kShadowBlur, -kShadowBlur, -(kShadowBlur + kShadowOffsetY));
}

void CameraControlBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = capsuleRect();
    const auto capsulePath = [](const QRectF& r) {
        QPainterPath path;
        // A radius of half the height gives fully round ends.
        path.addRoundedRect(r, r.height() / 2, r.height() / 2);
        return path;
    };

    // The shadow: black at 15 %, blurred over 10 points, 5 points down; painted as rings
    // that fade outwards.
    const QPainterPath path = capsulePath(capsule);
    QPainterPath outside;
    outside.addRect(QRectF(rect()));
    // The capsule's inside is clipped out, so the shadow rings never show through the capsule's
    // fill.
    painter.setClipPath(outside.subtracted(path));
    painter.setPen(Qt::NoPen);
    const QRectF shadow = capsule.translated(0, kShadowOffsetY);
    // Ten rings from the widest (grown by 5) to the narrowest (shrunk by 4); weight runs from 1 −
    // 10/11 ≈ 0.09 to 1 − 1/11 ≈ 0.91, giving alpha round(7.65 × weight), from 1 up to 7. The
    // rings overlap, so the shadow darkens towards the capsule.
    for (int step = kShadowBlur; step >= 1; --step) {
        const double grow = step - kShadowBlur / 2.0;
        const double weight = 1.0 - static_cast<double>(step) / (kShadowBlur + 1);
        painter.setBrush(QColor(0, 0, 0, static_cast<int>(std::lround(255 * 0.15 * weight / (kShadowBlur / 2.0)))));
        painter.drawPath(capsulePath(shadow.adjusted(-grow, -grow, grow, grow)));
    }

    // Clipping ends before the fill, and a 0.5-wide border in the primary colour at 10 % opacity
    // outlines the capsule.
    painter.setClipping(false);
    painter.fillPath(path, roleColor(Role::Material, this));
    painter.setPen(QPen(withOpacity(roleColor(Role::Primary, this), 0.1), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

}  // namespace orvalis
