/*
 * Builds the About page and its helpers: bundle texts are read into ShellAboutInfo, the support
 * address becomes a percent-encoded mailto URL, and the sentence around the address is split so
 * the address can be a button between two labels. The panel puts a centred header at the top and
 * pushes the credits line and support row to the bottom with a stretch; clicks reach the embedder
 * through the given callbacks and the UrlOpener.
 */
#include "PreviewSceneUI/widgets/ShellAboutPanel.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "PreviewSceneUI/widgets/SettingsPanelLayout.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Text.h"
#include "platform/workspace/Workspace.h"

// The suite's icon lives in this library's resources.
static void initAboutPanelImages() { Q_INIT_RESOURCE(images); }

namespace orvalis {

using settingspanel::TextStyle;
using ui::Palette::Role;

namespace {

// The notice shown when the bundle has no copyright text.
constexpr const char* kFallbackCopyright = "Copyright \u00A9 the Orvalis developers. All rights reserved.";

// Characters a URL query may hold unescaped.
bool allowedInQuery(unsigned char c) {
    // ASCII letters and digits pass through unchanged; the other accepted bytes are the
    // punctuation listed below.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '-': case '.': case '_': case '~': case '!': case '$': case '&': case '\'': case '(': case ')':
        case '*': case '+': case ',': case ';': case '=': case ':': case '@': case '/': case '?':
            return true;
        // Everything else is encoded, including space, '%', '#' and each byte of 0x80 and above,
        // so a multi-byte UTF-8 character becomes several escapes.
        default: return false;
    }
}

// A label of the icon, drawn from the icon at the device's resolution and clipped round.
class RoundedIcon : public QWidget {
public:
    explicit RoundedIcon(QWidget* parent) : QWidget(parent) {
        setObjectName("applicationIcon");
        setFixedSize(96, 96);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 18, 18);
        painter.setClipPath(clip);
        // Asking for the pixmap at the widget's size and device pixel ratio gives a sharp image on
        // high-density screens; the clip path rounds its corners with a radius of 18.
        painter.drawPixmap(rect(), applicationIcon().pixmap(size(), devicePixelRatioF()));
    }
};

void styleAccentButton(QPushButton* button, const QWidget* context) {
    const QColor accent = ui::Palette::color(Role::Accent, context);
    button->setFlat(true);
    // The accent colour goes into the style sheet as its hex name; the white text and padding make
    // a filled rounded button.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border-radius: 8px; padding: 8px 16px; }")
            .arg(accent.name()));
}

}  // namespace

UrlOpener workspaceUrlOpener() {
    // Whatever the workspace returns from open is discarded.
    return [](const Url& url) { (void)workspace::Workspace().open(url); };
}

// The display name falls back from CFBundleDisplayName to CFBundleName to defaultAppName. For the
// version line, prefix "Version" with the trailing space, short version "2.1" and build "45" give
// "Version 2.1 (45)"; without the space it is "Version2.1 (45)", and missing keys give "1.0" and
// "1".
ShellAboutInfo readAboutInfo(const Bundle& bundle, const std::string& defaultAppName, const std::string& versionPrefix,
                             bool versionPrefixTrailingSpace) {
    ShellAboutInfo info;
    if (auto name = bundle.infoString("CFBundleDisplayName")) info.displayName = *name;
    else if (auto shortName = bundle.infoString("CFBundleName")) info.displayName = *shortName;
    else info.displayName = defaultAppName;
    info.versionLine = versionPrefix + (versionPrefixTrailingSpace ? " " : "") +
                       bundle.infoString("CFBundleShortVersionString").value_or("1.0") + " (" +
                       bundle.infoString("CFBundleVersion").value_or("1") + ")";
    info.copyright = bundle.infoString("NSHumanReadableCopyright").value_or(kFallbackCopyright);
    return info;
}

std::optional<Url> mailURL(const std::string& address) {
    // Input that is not valid UTF-8 yields none before any encoding is done.
    if (!isValidUtf8(address)) return std::nullopt;
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : address) {
        if (allowedInQuery(c)) {
            encoded += static_cast<char>(c);
        } else {
            // Each byte that is not allowed becomes '%' followed by two upper-case hex digits for
            // its high and low nibbles; for example, a space (0x20) gives "%20".
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return Url::parse("mailto:" + encoded);
}

std::pair<std::string, std::string> splitAroundAddress(const std::string& text, const std::string& address) {
    const auto at = text.find(address);
    // An address that does not occur in the text gives two empty strings, so the caller's row then
    // shows only the address button.
    if (at == std::string::npos) return {};
    return {text.substr(0, at), text.substr(at + address.size())};
}

QIcon applicationIcon() {
    const QIcon window = QApplication::windowIcon();
    // The window icon is used only when it is set and lists at least one available size.
    if (!window.isNull() && !window.availableSizes().isEmpty()) return window;
    // Registers this library's compiled-in resources so that the ":/orvalis/images" path resolves
    // before the fallback icon is loaded.
    initAboutPanelImages();
    return QIcon(":/orvalis/images/app-icon.svg");
}

ShellAboutPanel::ShellAboutPanel(std::string defaultAppName, std::string versionPrefix, bool versionPrefixTrailingSpace,
                                 std::string creditsTitle, std::string emailText,
                                 std::optional<std::string> emailAddress, std::optional<std::string> primaryActionTitle,
                                 std::function<void()> onPrimaryAction, std::function<void()> onOpenCredits,
                                 QWidget* parent, UrlOpener openURL)
    : QWidget(parent),
      onPrimaryAction_(std::move(onPrimaryAction)),
      onOpenCredits_(std::move(onOpenCredits)),
      openURL_(std::move(openURL)) {
    setObjectName("ShellAboutPanel");
    const ShellAboutInfo info =
        readAboutInfo(Bundle::main(), defaultAppName, versionPrefix, versionPrefixTrailingSpace);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);

    auto* header = new QVBoxLayout();
    header->setSpacing(12);
    header->setContentsMargins(0, 50, 0, 0);
    header->addWidget(new RoundedIcon(this), 0, Qt::AlignHCenter);
    auto centred = [&](const std::string& text, TextStyle style, const char* name) {
        auto* label = settingspanel::textLabel(text, style, false, this);
        label->setObjectName(name);
        label->setAlignment(Qt::AlignHCenter);
        header->addWidget(label);
        return label;
    };
    centred(info.displayName, TextStyle::Headline, "displayName");
    centred(info.versionLine, TextStyle::Body, "versionLine");
    centred(info.copyright, TextStyle::Body, "copyright");
    // The button appears only when both a title and a callback are given; a title alone shows no
    // button.
    if (primaryActionTitle && onPrimaryAction_) {
        primaryButton_ = new QPushButton(QString::fromStdString(*primaryActionTitle), this);
        primaryButton_->setObjectName("primaryButton");
        styleAccentButton(primaryButton_, this);
        connect(primaryButton_, &QPushButton::clicked, this, [this] { onPrimaryAction_(); });
        header->addSpacing(4);
        header->addWidget(primaryButton_, 0, Qt::AlignHCenter);
    }
    column->addLayout(header);
    // The stretch keeps the header at the top and the credits and email rows at the bottom.
    column->addStretch(1);

    // The credits line is a plain label styled like a link; its clicks arrive through the event
    // filter installed below.
    creditsLine_ = settingspanel::textLabel(creditsTitle, TextStyle::Body, false, this);
    creditsLine_->setObjectName("creditsLine");
    creditsLine_->setAlignment(Qt::AlignHCenter);
    QPalette accentPalette = creditsLine_->palette();
    accentPalette.setColor(QPalette::WindowText, ui::Palette::color(Role::Accent, this));
    creditsLine_->setPalette(accentPalette);
    creditsLine_->setCursor(Qt::PointingHandCursor);
    creditsLine_->installEventFilter(this);
    column->addWidget(creditsLine_);
    column->addSpacing(8);

    auto* emailRow = new QHBoxLayout();
    emailRow->setSpacing(0);
    emailRow->addStretch(1);
    // An absent or empty address shows the whole email text as one label with no button.
    if (emailAddress && !emailAddress->empty()) {
        const auto [prefix, suffix] = splitAroundAddress(emailText, *emailAddress);
        auto* before = settingspanel::textLabel(prefix, TextStyle::Body, false, this);
        before->setObjectName("emailPrefix");
        // Wrapping is off so that the prefix, button and suffix stay on one line, centred by the
        // stretches at both ends of the row.
        before->setWordWrap(false);
        emailRow->addWidget(before);
        emailButton_ = new QPushButton(QString::fromStdString(*emailAddress), this);
        emailButton_->setObjectName("emailButton");
        emailButton_->setFlat(true);
        emailButton_->setCursor(Qt::PointingHandCursor);
        emailButton_->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }")
                                        .arg(ui::Palette::color(Role::Accent, this).name()));
        // The address is copied into the lambda; if no mail URL can be made or no opener is set,
        // the click does nothing.
        connect(emailButton_, &QPushButton::clicked, this, [this, address = *emailAddress] {
            if (auto url = mailURL(address); url && openURL_) openURL_(*url);
        });
        emailRow->addWidget(emailButton_);
        auto* after = settingspanel::textLabel(suffix, TextStyle::Body, false, this);
        after->setObjectName("emailSuffix");
        after->setWordWrap(false);
        emailRow->addWidget(after);
    } else {
        auto* line = settingspanel::textLabel(emailText, TextStyle::Body, false, this);
        line->setObjectName("emailText");
        emailRow->addWidget(line);
    }
    emailRow->addStretch(1);
    column->addLayout(emailRow);
    column->addSpacing(24);
}

bool ShellAboutPanel::eventFilter(QObject* watched, QEvent* event) {
    // Only a left-button release on the credits line counts as a click; it is consumed even when
    // no credits callback is set, and every other event goes on to QWidget.
    if (watched == creditsLine_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (onOpenCredits_) onOpenCredits_();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace orvalis
