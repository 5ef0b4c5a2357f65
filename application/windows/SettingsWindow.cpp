/*
 * Builds the Settings window and its parts, and keeps the one thumbnail-refresh state they share.
 * showSettingsWindow makes a single top-level frame around the tab root and reuses it while it
 * lives. The root holds the guide tab and the About tab. The guide's card holds the extension
 * guidance, folder authorization and refresh buttons; the About tab holds the related-product
 * buttons, the credits sheet and the support link. The refresh button drives
 * ThumbnailRefreshState, which runs either a test override or the refresh service, finishes on the
 * main queue and emits refreshingChanged so every card follows it. Both authorization and refresh
 * failures are shown through alertFromError.
 */
#include "application/windows/SettingsWindow.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "PreviewSceneUI/widgets/SettingsPanelLayout.h"
#include "PreviewSceneUI/widgets/ShellAboutPanel.h"
#include "PreviewSceneUI/ShellAcknowledgmentItem.h"
#include "PreviewSceneUI/widgets/ShellInstructionCard.h"
#include "PreviewSceneUI/SystemSettingsRouter.h"
#include "application/GltfThumbnailRefreshService.h"
#include "application/windows/GltfCreditsView.h"
#include "application/windows/GltfSettingsRootView.h"
#include "application/windows/ThumbnailRefreshState.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/SystemFolders.h"
#include "platform/ui/Palette.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/SystemSymbols.h"
#include "platform/ui/WindowPlacement.h"
#include "scene-loading/GltfFolderTokenStore.h"

namespace orvalis {
namespace {

using settingspanel::TextStyle;
using Role = ui::Palette::Role;

constexpr const char* kAppName = "Orvalis";
constexpr const char* kSupportAddress = "support@orvalis.example";

// A function-local static that is empty by default; while it is empty, refresh calls the real
// service.
ThumbnailRefreshFunction& refreshOverride() {
    static ThumbnailRefreshFunction refresh;
    return refresh;
}

QString text(const std::string& value) { return QString::fromStdString(value); }

// The look the guide's three buttons share: white title on the accent colour, rounded 8.
QPushButton* accentButton(const std::string& title, QWidget* parent) {
    auto* button = new QPushButton(text(title), parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    const QColor accent = ui::Palette::color(Role::Accent, parent);
    // The disabled rule keeps the accent at half opacity, written as ARGB hex because the default
    // name would drop the alpha. The refresh button shows this look while a refresh runs.
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 8px;"
                                         " padding: 8px 16px; }"
                                         "QPushButton:disabled { background: %2; }")
                              .arg(accent.name(), ui::Palette::withOpacity(accent, 0.5).name(QColor::HexArgb)));
    // A fixed size policy keeps each button at its text size instead of stretching across the
    // column.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

// `content` padded on its leading side (and top); a text takes the width, the rest keeps its own.
QWidget* indented(QWidget* content, int leading, QWidget* parent, int top = 0, bool fill = false) {
    // A plain holder widget, so the padding comes from the row's margins and not from the
    // content's own.
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(leading, top, 0, 0);
    // With fill, the content takes stretch 1 and spans the row, which lets wrapped text use the
    // full width. Without it, the trailing stretch pushes the content to the leading edge at its
    // own size.
    row->addWidget(content, fill ? 1 : 0);
    if (!fill) row->addStretch(1);
    return holder;
}

// One row of the extension box: a 20×20 icon, then the title in body text, indented by `leading`.
QWidget* symbolRow(const std::string& symbol, Role role, bool grey, const std::string& title, int leading, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(leading, 0, 0, 0);
    auto* icon = new QLabel(holder);
    // When `grey` is set, plain grey is used and `role` is ignored, as in the card's app row.
    const QColor colour = grey ? QColor(Qt::gray) : ui::Palette::color(role, parent);
    // Drawn at 16 with the parent's device pixel ratio, so the symbol is sharp on high-density
    // screens. The fixed 20×20 label centres it.
    icon->setPixmap(ui::SystemSymbols::pixmap(symbol, 16, parent->devicePixelRatioF(), {colour}));
    icon->setFixedSize(20, 20);
    icon->setAlignment(Qt::AlignCenter);
    row->addWidget(icon);
    row->addWidget(settingspanel::textLabel(title, TextStyle::Body, false, holder));
    row->addStretch(1);
    return holder;
}

// Only the style and the message are set: a warning whose text is the error's localized
// description.
ui::Alert alertFromError(const Error& error) {
    ui::Alert alert;
    alert.style = ui::Alert::Style::Warning;
    alert.messageText = error.localizedDescription();
    return alert;
}

}  // namespace

// Replaces the work ThumbnailRefreshState::refresh starts; passing an empty function brings back
// the real service.
void setThumbnailRefreshFunctionForTesting(ThumbnailRefreshFunction refresh) { refreshOverride() = std::move(refresh); }

// Heap-allocated on first use and never deleted. Every card therefore connects to one object, and
// the `this` captured by a pending completion stays valid.
ThumbnailRefreshState& ThumbnailRefreshState::shared() {
    static ThumbnailRefreshState* state = new ThumbnailRefreshState();
    return *state;
}

void ThumbnailRefreshState::refresh(QWidget* alertParent) {
    // While a refresh is running, further requests return here until finish clears the flag.
    if (refreshing_) return;
    refreshing_ = true;
    emit refreshingChanged(true);
    // Guarded, so a window closed during the refresh becomes null here instead of dangling; finish
    // then receives null as the alert parent.
    QPointer<QWidget> parent(alertParent);
    auto completion = [this, parent](Status status) {
        // Whatever thread calls the completion, finish runs on the main queue, where the flag and
        // the signal are kept.
        dispatch::mainQueue().async([this, parent, status = std::move(status)] { finish(status, parent.data()); });
    };
    // The test override, when set, is used instead of the service.
    if (refreshOverride()) refreshOverride()(std::move(completion));
    else GltfThumbnailRefreshService::refreshThumbnailCache(std::move(completion));
}

void ThumbnailRefreshState::finish(const Status& status, QWidget* alertParent) {
    // Only a failed status raises an alert, and the alert's answer is ignored.
    if (!status) ui::Presenter::shared().presentAlert(alertFromError(status.error()), alertParent, [](int) {});
    // The flag is cleared and the signal emitted on success and failure alike, so the button comes
    // back either way.
    refreshing_ = false;
    emit refreshingChanged(false);
}

GltfExtensionSettingsCard::GltfExtensionSettingsCard(QWidget* parent)
    : RoundedFrame(Role::WindowBackground, 0.7, 12, parent) {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(14);
    column->setContentsMargins(16, 16, 16, 16);

    // Read once, so the instruction, the box introduction and the button title all describe the
    // same environment.
    const SystemSettingsRouter::Environment environment = SystemSettingsRouter::Environment::current();
    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    auto* gear = settingspanel::symbolLabel("gearshape.fill", 24, Role::Accent, header);
    gear->setFixedSize(30, 30);
    gear->setAlignment(Qt::AlignCenter);
    headerRow->addWidget(gear, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(4);
    titles->setContentsMargins(5, 0, 0, 0);
    titles->addWidget(settingspanel::textLabel("Extension Settings", TextStyle::Headline, false, header));
    // Wraps, because this instruction can be longer than the header's width.
    titles->addWidget(settingspanel::textLabel(SystemSettingsRouter::quickLookExtensionInstruction(kAppName, environment),
                                               TextStyle::Body, true, header));
    // Stretch 1 gives the titles all the width the 30-wide gear leaves.
    headerRow->addLayout(titles, 1);
    column->addWidget(header);

    auto* box = settingspanel::RoundedFrame::grey(0.1, 12, this);
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setSpacing(8);
    boxColumn->setContentsMargins(16, 16, 16, 16);
    auto* ensure = settingspanel::textLabel(SystemSettingsRouter::extensionListIntroduction(environment),
                                            TextStyle::Body, true, box);
    // A 5-pixel top margin separates the introduction from the top of the box.
    ensure->setContentsMargins(0, 5, 0, 0);
    boxColumn->addWidget(ensure);
    // The app's own row is grey and flush left; the two extension rows below the divider are
    // indented 20 under it in the accent colour.
    boxColumn->addWidget(symbolRow("cube.fill", Role::Secondary, true, kAppName, 0, box));
    auto* divider = new QFrame(box);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    boxColumn->addWidget(divider);
    boxColumn->addWidget(symbolRow("eye.fill", Role::Accent, false, "OrvalisExtension", 20, box));
    boxColumn->addWidget(symbolRow("photo.fill", Role::Accent, false, "OrvalisThumbnailExtension", 20, box));
    // Every block after the header shares the same 35 leading indent.
    column->addWidget(indented(box, 35, this));

    openSettingsButton_ = accentButton(SystemSettingsRouter::extensionSettingsButtonTitle(environment), this);
    connect(openSettingsButton_, &QPushButton::clicked, this,
            [] { SystemSettingsRouter::openQuickLookExtensionSettings(kAppName); });
    column->addWidget(indented(openSettingsButton_, 35, this));

    auto* authorizeText = settingspanel::textLabel(
        "GLTF files may reference external textures and buffer files (.bin). Please authorize the folders containing "
        "your GLTF files and these resources. After authorizing, try refreshing thumbnails below or restarting your "
        "computer.",
        TextStyle::Body, true, this);
    authorizeText->setWordWrap(true);
    // fill is set so the wrapped paragraph takes the row's width, with 4 pixels above it.
    column->addWidget(indented(authorizeText, 35, this, 4, true));

    authorizeButton_ = accentButton("Authorize Folders", this);
    connect(authorizeButton_, &QPushButton::clicked, this, &GltfExtensionSettingsCard::presentAuthorizePanel);
    column->addWidget(indented(authorizeButton_, 35, this));

    auto* cacheText = settingspanel::textLabel(
        "The file manager caches thumbnails. After authorizing folders, refresh the thumbnail cache. Folders show the "
        "new thumbnails when they are opened again.",
        TextStyle::Body, true, this);
    cacheText->setWordWrap(true);
    // fill is set so the wrapped paragraph takes the row's width.
    column->addWidget(indented(cacheText, 35, this, 0, true));

    refreshButton_ = accentButton("Refresh Thumbnails", this);
    ThumbnailRefreshState& state = ThumbnailRefreshState::shared();
    // window() is read at click time, so the alert goes over whichever window holds the card at
    // that moment.
    connect(refreshButton_, &QPushButton::clicked, this, [this] { ThumbnailRefreshState::shared().refresh(window()); });
    // The card connects before it reads the state, and the current value is applied at once. A
    // card built while a refresh is still running, such as one in a Settings window reopened after
    // a close, therefore starts disabled and re-enables when the refresh finishes.
    connect(&state, &ThumbnailRefreshState::refreshingChanged, this, &GltfExtensionSettingsCard::updateRefreshButton);
    updateRefreshButton(state.isRefreshing());
    column->addWidget(indented(refreshButton_, 35, this));
}

void GltfExtensionSettingsCard::updateRefreshButton(bool refreshing) {
    // Text and enabled state always change together, so the button reads "Refreshing..." exactly
    // while clicks are refused.
    refreshButton_->setText(refreshing ? "Refreshing..." : "Refresh Thumbnails");
    refreshButton_->setEnabled(!refreshing);
}

void GltfExtensionSettingsCard::presentAuthorizePanel() {
    ui::OpenPanelOptions options;
    options.choosesDirectories = true;
    options.allowsMultipleSelection = true;
    options.prompt = "Authorize";
    // Starts in the real home directory when SystemFolders finds one, otherwise in Qt's home path.
    options.directory = SystemFolders::realHomeDirectory().value_or(QDir::homePath().toStdString());
    // The window is guarded because the alerts come only after the panel answers, and the Settings
    // window may have closed by then.
    QPointer<QWidget> parent(window());
    ui::Presenter::shared().presentOpenPanel(options, window(), [parent](std::vector<std::string> folders) {
        // The folders are authorized in the panel's order; a failure does not stop the loop, and
        // an empty list authorizes nothing.
        for (const std::string& folder : folders) {
            const Status authorized = GltfFolderTokenStore::authorizeFolder(Url::fileURL(folder, true));
            if (!authorized)
                ui::Presenter::shared().presentAlert(alertFromError(authorized.error()), parent.data(), [](int) {});
        }
    });
}

OrvalisGuideView::OrvalisGuideView(QWidget* parent) : QScrollArea(parent) {
    // The content follows the viewport's width, so the cards wrap their text instead of scrolling
    // sideways.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // An always-visible vertical bar keeps the viewport width the same whether or not the cards
    // overflow, so the text does not rewrap when they start to.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(20);
    column->setContentsMargins(16, 16, 16, 16);
    card_ = new GltfExtensionSettingsCard(content);
    column->addWidget(card_);
    column->addWidget(new ShellInstructionCard(
        "Quick Look Preview",
        "Select a .gltf file in the file manager and press Space to preview. If preview doesn't work, restart your "
        "computer as needed.",
        "eye.fill", std::nullopt, std::nullopt, {}, {}, std::nullopt, std::nullopt, "Copy Command", "Copied", false,
        "Open Extension Settings", nullptr, content));
    column->addWidget(new ShellInstructionCard(
        "Thumbnail Generation",
        "File manager thumbnails are generated by OrvalisThumbnailExtension for GLTF files. If thumbnails don't "
        "appear, restart your computer as needed.",
        "photo.fill", std::nullopt, std::nullopt, {}, {}, std::nullopt, std::nullopt, "Copy Command", "Copied", false,
        "Open Extension Settings", nullptr, content));
    // A trailing stretch keeps the three cards at the top when the window is taller than their
    // content.
    column->addStretch(1);
    setWidget(content);
}

// A fixed list of three entries, built anew on each call. imageName selects the resource picture
// and url is the page opened on click.
std::vector<GltfRelatedProduct> gltfRelatedProducts() {
    return {
        {"Kestrada", "Kestrada", "Preview 3MF, LAC, XCS, and GLB models in the file manager.", "KestradaIcon",
         "https://orvalis.example/apps/kestrada"},
        {"Tornquill", "Tornquill", "Preview G-code toolpaths directly in the file manager.", "TornquillIcon",
         "https://orvalis.example/apps/tornquill"},
        {"Hollowmere", "Hollowmere", "Preview STEP and STP 3D models in the file manager.", "HollowmereIcon",
         "https://orvalis.example/apps/hollowmere"},
    };
}

namespace {

// One related product: icon, name and an outward arrow over at most two lines of its
// description; a click opens its page.
QPushButton* relatedProductButton(const GltfRelatedProduct& product, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(text(product.description));
    // A minimum height of 64 plus the expanding policy let the buttons share the row's width while
    // staying at least one icon row plus padding tall.
    button->setMinimumHeight(64);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    const QColor secondary = ui::Palette::color(Role::Secondary, parent);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 10px; }")
                              .arg(ui::Palette::withOpacity(secondary, 0.07).name(QColor::HexArgb),
                                   ui::Palette::withOpacity(secondary, 0.15).name(QColor::HexArgb)));
    auto* column = new QVBoxLayout(button);
    column->setSpacing(8);
    column->setContentsMargins(12, 12, 12, 12);
    auto* row = new QHBoxLayout();
    auto* image = new QLabel(button);
    image->setFixedSize(32, 32);
    // The product's picture when the resources carry one.
    const QPixmap picture(QStringLiteral(":/orvalis/images/%1.png").arg(text(product.imageName)));
    if (!picture.isNull()) image->setPixmap(picture.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    row->addWidget(image);
    row->addWidget(settingspanel::textLabel(product.name, TextStyle::Headline, false, button));
    row->addStretch(1);
    row->addWidget(settingspanel::symbolLabel("arrow.up.right", 10, Role::Secondary, button));
    column->addLayout(row);
    auto* description = settingspanel::textLabel(product.description, TextStyle::Caption, true, button);
    description->setWordWrap(true);
    // Caps the description at two line spacings plus 2 pixels; a 16-pixel line spacing gives 34.
    // Longer text is cut off, and the tooltip keeps it whole.
    description->setMaximumHeight(description->fontMetrics().lineSpacing() * 2 + 2);
    description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(description);
    column->addStretch(1);
    // The labels let mouse events through, so a click anywhere on the card reaches the button.
    for (QLabel* label : button->findChildren<QLabel*>()) label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The URL string is copied into the slot, so the slot does not depend on `product` living
    // after this call.
    const std::string url = product.url;
    QObject::connect(button, &QPushButton::clicked, button, [url] {
        // A URL that does not parse makes the click do nothing.
        if (auto address = Url::parse(url)) workspaceUrlOpener()(*address);
    });
    return button;
}

}  // namespace

GltfAboutTabView::GltfAboutTabView(bool isCreditsPresented, std::vector<GltfRelatedProduct> relatedProducts,
                                   QWidget* parent)
    : QWidget(parent) {
    const ShellAboutInfo info = readAboutInfo(Bundle::main(), kAppName, "Version", true);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);

    auto* header = new QVBoxLayout();
    header->setSpacing(12);
    header->setContentsMargins(0, 34, 0, 0);
    auto* icon = new QLabel(this);
    icon->setPixmap(applicationIcon().pixmap(96, 96));
    icon->setFixedSize(96, 96);
    header->addWidget(icon, 0, Qt::AlignHCenter);
    for (auto [line, style] : {std::pair{info.displayName, TextStyle::Headline}, std::pair{info.versionLine, TextStyle::Body},
                               std::pair{info.copyright, TextStyle::Body}}) {
        auto* label = settingspanel::textLabel(line, style, false, this);
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
        header->addWidget(label);
    }
    auto* products = new QVBoxLayout();
    products->setSpacing(10);
    products->setContentsMargins(36, 24, 36, 0);
    products->addWidget(settingspanel::textLabel("More Preview Apps", TextStyle::Headline, false, this));
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    // One button per product, in the given order, sharing the row's width; an empty list leaves
    // only the heading.
    for (const GltfRelatedProduct& product : relatedProducts) buttons->addWidget(relatedProductButton(product, this));
    products->addLayout(buttons);
    header->addLayout(products);
    column->addLayout(header);
    // The stretch pushes the credits link and the email row to the bottom of the tab.
    column->addStretch(1);

    // A label, not a button, made to look like a link through its accent text colour. This
    // object's event filter turns its left-button release into opening the sheet.
    auto* credits = settingspanel::textLabel("Third-Party Libraries", TextStyle::Body, false, this);
    QPalette accent = credits->palette();
    accent.setColor(QPalette::WindowText, ui::Palette::color(Role::Accent, this));
    credits->setPalette(accent);
    credits->setCursor(Qt::PointingHandCursor);
    credits->setWordWrap(false);
    credits->installEventFilter(this);
    creditsLink_ = credits;
    column->addWidget(credits, 0, Qt::AlignHCenter);
    column->addSpacing(8);

    auto* emailRow = new QHBoxLayout();
    emailRow->setSpacing(0);
    emailRow->setContentsMargins(0, 0, 0, 24);
    emailRow->addStretch(1);
    emailRow->addWidget(settingspanel::textLabel("Email ", TextStyle::Body, false, this));
    auto* email = new QPushButton(text(kSupportAddress), this);
    email->setFlat(true);
    email->setCursor(Qt::PointingHandCursor);
    // Flat, borderless and without padding, so the address reads inline after "Email " in the
    // accent colour.
    email->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0; }")
                             .arg(ui::Palette::color(Role::Accent, this).name()));
    connect(email, &QPushButton::clicked, this, [] {
        // When mailURL yields nothing, the click does nothing.
        if (auto url = mailURL(kSupportAddress)) workspaceUrlOpener()(*url);
    });
    emailRow->addWidget(email);
    emailRow->addStretch(1);
    column->addLayout(emailRow);

    // Runs last, after the link exists, so a tab built with credits presented opens its sheet at
    // once.
    setCreditsPresented(isCreditsPresented);
}

bool GltfAboutTabView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == creditsLink_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        setCreditsPresented(true);
        // Consumed, so the label does nothing more with this release. Every other event goes to
        // QWidget's default filter.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void GltfAboutTabView::setCreditsPresented(bool presented) {
    // Returns early only when the flag already matches and the sheet's presence agrees with it. A
    // true flag with no sheet still builds one: presented true, sheet null gives false == true, so
    // it goes on.
    if (presented == isCreditsPresented_ && (presented == (creditsSheet_ != nullptr))) return;
    isCreditsPresented_ = presented;
    if (!presented) {
        if (creditsSheet_) {
            QWidget* sheet = creditsSheet_;
            // Cleared before close, so if closing reports finished, the handler finds another
            // pointer and leaves the flag as set here.
            creditsSheet_ = nullptr;
            sheet->close();
        }
        return;
    }
    // Parented to the tab and shown with open(), so it is window-modal over Settings. It deletes
    // itself on close, and closing it does not count toward quitting on the last window.
    auto* sheet = new QDialog(this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setAttribute(Qt::WA_QuitOnClose, false);
    sheet->setWindowTitle("Third-Party Libraries");
    sheet->setMinimumSize(640, 420);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new GltfCreditsView(suiteAcknowledgments(), sheet));
    // Fires however the sheet is dismissed. The reset happens only while this is still the current
    // sheet, so a late finish from an older sheet cannot clear a newer one.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (creditsSheet_ == sheet) {
            creditsSheet_ = nullptr;
            isCreditsPresented_ = false;
        }
    });
    creditsSheet_ = sheet;
    // open() returns at once; the flag stays true until the finished handler or a false call
    // resets it.
    sheet->open();
}

GltfSettingsRootView::GltfSettingsRootView(QWidget* parent) : QTabWidget(parent) {
    const QColor tint = ui::Palette::color(Role::Primary, this);
    guide_ = new OrvalisGuideView(this);
    // About starts with its credits closed.
    about_ = new GltfAboutTabView(false, gltfRelatedProducts(), this);
    addTab(guide_, ui::SystemSymbols::icon("book", tint), "Guide");
    addTab(about_, ui::SystemSymbols::icon("info.circle", tint), "About");
    // The same 720×540 the Settings frame is first resized to, so the tabs are never squeezed
    // below the window's opening size.
    setMinimumSize(720, 540);
}

QWidget* showSettingsWindow(QWidget* requester) {
    // Becomes null once the frame deletes itself on close, so the next call builds a fresh window.
    // While the frame lives, calls only bring it forward and ignore `requester` for placement.
    static QPointer<QWidget> window;
    if (!window) {
        auto* frame = new QWidget();
        // Top-level, with no parent, and deleted on close, so each opening starts with fresh tabs
        // and closed credits.
        frame->setAttribute(Qt::WA_DeleteOnClose);
        frame->setWindowTitle("Settings");
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new GltfSettingsRootView(frame));
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), frame);
        // Escape closes the frame like its close button, which also deletes it.
        QObject::connect(escape, &QShortcut::activated, frame, &QWidget::close);
        frame->resize(720, 540);
        const QWidget* anchor = requester ? requester->window() : nullptr;
        // Centres on the requester's whole window frame when that window is visible. Otherwise it
        // uses the primary screen's available area, and with no screen an empty rectangle.
        const QRect area = anchor && anchor->isVisible() ? anchor->frameGeometry()
                           : QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                              : QRect();
        ui::centerWindow(*frame, area);
        window = frame;
    }
    // Runs for new and existing windows alike, so a Settings window that is already open is
    // brought forward and activated.
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

}  // namespace orvalis
