/*
 * Builds a scrolling settings page out of up to three sections: the viewer section, an optional
 * preview section and an optional thumbnail section. Each section is a rounded panel that holds an
 * indented card of rows. The viewer controls only write to UserDefaults; refreshBoundSettings
 * marks their selections after build and again on each change notice for the three bound keys. The
 * Quick Look controls keep their own raw-value strings: each choose handler updates its string and
 * its control, then writes to the store. The copy button swaps in the copied caption and uses the
 * injected scheduler to swap it back after copiedMilliseconds.
 */
#include "PreviewSceneUI/widgets/PreviewViewSettingsView.h"

#include <QHBoxLayout>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "PreviewSceneUI/DefaultProjection.h"
#include "common-core/QuickLookRatingPromptStore.h"
#include "common-core/QuickLookWindowPreferenceStore.h"
#include "platform/ui/Palette.h"
#include "platform/ui/SystemSymbols.h"

namespace orvalis {

using settingspanel::RoundedFrame;
using settingspanel::SegmentedChoice;
using settingspanel::TextStyle;
using ui::Palette::Role;

namespace {

// An icon, the title and a flexible space.
QWidget* rowHeader(const std::string& symbol, const std::string& title, QWidget* parent) {
    // Neither margins nor spacing are set inside the header; the stretch pushes the icon and title
    // to the left edge.
    auto* header = new QWidget(parent);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(settingspanel::symbolLabel(symbol, 24, Role::Accent, header));
    layout->addWidget(settingspanel::textLabel(title, TextStyle::Headline, false, header));
    layout->addStretch(1);
    return header;
}

// A section: header (icon, title, optional description) over an indented grey card.
struct Section {
    QWidget* panel;
    QVBoxLayout* card;
};

// Returns the panel, which the caller adds to its column, and the card's layout, which receives
// the rows. The panel is a Window Background frame at opacity 0.7 with radius 12, at most 860 px
// wide. The card is a grey frame at opacity 0.1, set 35 px in from the panel's left content edge.
// Rows in the card are spaced by cardSpacing.
Section makeSection(const char* name, const std::string& symbol, const std::string& title,
                    const std::optional<std::string>& description, int cardSpacing, QWidget* parent) {
    auto* panel = new RoundedFrame(Role::WindowBackground, 0.7, 12, parent);
    panel->setObjectName(name);
    panel->setMaximumWidth(860);
    auto* column = new QVBoxLayout(panel);
    column->setSpacing(20);
    auto* header = new QWidget(panel);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(12);
    headerRow->addWidget(settingspanel::symbolLabel(symbol, 24, Role::Accent, header));
    auto* titles = new QVBoxLayout();
    titles->setSpacing(4);
    auto* titleLabel = settingspanel::textLabel(title, TextStyle::Headline, false, header);
    titleLabel->setObjectName("sectionTitle");
    titles->addWidget(titleLabel);
    // Without a description, the title sits alone beside the icon.
    if (description) {
        auto* descriptionLabel = settingspanel::textLabel(*description, TextStyle::Body, true, header);
        descriptionLabel->setObjectName("sectionDescription");
        titles->addWidget(descriptionLabel);
    }
    // The stretch factor of 1 lets the titles take the width that is left beside the icon, so a
    // long description wraps instead of widening the header.
    headerRow->addLayout(titles, 1);
    column->addWidget(header);
    auto* indent = new QHBoxLayout();
    indent->setContentsMargins(35, 0, 0, 0);
    auto* card = RoundedFrame::grey(0.1, 12, panel);
    card->setObjectName("card");
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setSpacing(cardSpacing);
    indent->addWidget(card);
    column->addLayout(indent);
    // The card widget itself is not returned; a caller that needs it as a parent takes the
    // layout's parentWidget(), as the thumbnail section does.
    return {panel, cardLayout};
}

// A row: header, description and a control.
QWidget* makeRow(const char* name, const std::string& symbol, const std::string& title, const std::string& description,
                 QWidget* control, int spacing, QWidget* parent) {
    // Stacks the header, the wrapped description and the control; spacing sets the gap between all
    // three.
    auto* row = new QWidget(parent);
    row->setObjectName(name);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addWidget(rowHeader(symbol, title, row));
    layout->addWidget(settingspanel::textLabel(description, TextStyle::Body, true, row));
    // Controls are created without a parent, so they are handed to the row here and are destroyed
    // along with it.
    control->setParent(row);
    layout->addWidget(control);
    return row;
}

}  // namespace

// A clickable row that shows a check mark and, for each orientation, a small round sample of the
// caption this style gives it. The object name is the style's raw value.
StyleOptionRow::StyleOptionRow(CameraLabelStyle style, QWidget* parent) : QAbstractButton(parent), style_(style) {
    setObjectName(QString::fromUtf8(rawValue(style).data(), static_cast<int>(rawValue(style).size())));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(16);
    mark_ = new QLabel(this);
    layout->addWidget(mark_);
    auto* samples = new QHBoxLayout();
    samples->setSpacing(6);
    // One sample is made per orientation, in the order of allViewOrientations.
    for (ViewOrientation orientation : allViewOrientations) {
        const std::string_view caption = orientationCaption(orientation, style);
        auto* sample = new QLabel(QString::fromUtf8(caption.data(), static_cast<int>(caption.size())), this);
        sample->setObjectName("sample");
        sample->setAlignment(Qt::AlignCenter);
        // Being 24×24 with a 12 px border radius, each sample is drawn as a circle.
        sample->setFixedSize(24, 24);
        QFont font = sample->font();
        font.setPointSize(9);
        font.setBold(true);
        sample->setFont(font);
        const QColor primary = ui::Palette::color(Role::Primary, this);
        // The sample background is the Primary color at 8% alpha; the color is read once here, so
        // later palette changes do not reach it.
        sample->setStyleSheet(QStringLiteral("QLabel { border-radius: 12px; background: rgba(%1,%2,%3,%4); }")
                                  .arg(primary.red())
                                  .arg(primary.green())
                                  .arg(primary.blue())
                                  .arg(0.08));
        samples->addWidget(sample);
    }
    layout->addLayout(samples);
    layout->addStretch(1);
    // Draws the unselected circle mark so the row never appears without a mark.
    setSelected(false);
}

void StyleOptionRow::setSelected(bool selected) {
    selected_ = selected;
    const qreal ratio = devicePixelRatioF();
    // The symbol is rendered at the screen's device pixel ratio so it stays sharp on high-density
    // displays.
    mark_->setPixmap(selected ? ui::SystemSymbols::pixmap("checkmark.circle.fill", 16, ratio,
                                                          {ui::Palette::color(Role::Accent, this)})
                              : ui::SystemSymbols::pixmap("circle", 16, ratio, {ui::Palette::color(Role::Secondary, this)}));
    // The symbol name is also kept as a property, so the current mark can be read without
    // inspecting the pixmap.
    mark_->setProperty("symbolName", selected ? "checkmark.circle.fill" : "circle");
    // A repaint is requested because paintEvent draws the highlight from selected_.
    update();
}

// QAbstractButton does not size itself from child widgets, so the hint comes from the layout built
// in the constructor.
QSize StyleOptionRow::sizeHint() const { return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint(); }

void StyleOptionRow::paintEvent(QPaintEvent*) {
    // An unselected row paints no background or border; its child labels still draw themselves.
    if (!selected_) return;  // clear fill and clear stroke
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = ui::Palette::color(Role::Accent, this);
    QPainterPath path;
    // Insetting the rect by half a pixel places the 1 px stroke on pixel centers inside the
    // widget, so it is neither clipped nor blurred. The fill uses the accent at 5% and the stroke
    // the accent at 20%.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, ui::Palette::withOpacity(accent, 0.05));
    painter.setPen(QPen(ui::Palette::withOpacity(accent, 0.2), 1));
    painter.drawPath(path);
}

PreviewViewSettingsView::PreviewViewSettingsView(PreviewSettingsText text, UserDefaults& defaults,
                                                 settingspanel::DelayedScheduler scheduler, QWidget* parent)
    : QScrollArea(parent), text_(std::move(text)), defaults_(defaults), scheduler_(std::move(scheduler)) {
    // The Quick Look values are read once, here, and not observed afterwards.
    quickLookWindowModeRawValue_ = std::string(rawValue(QuickLookWindowPreferenceStore::initialWindowMode()));
    quickLook3MFPreviewStyleRawValue_ = std::string(rawValue(QuickLookWindowPreferenceStore::quickLook3MFPreviewStyle()));
    ratingPromptDisabled_ = QuickLookRatingPromptStore::isPromptDisabled();
    thumbnail3MFModeRawValue_ = std::string(rawValue(QuickLookWindowPreferenceStore::thumbnail3MFMode()));
    // build must run before refreshBoundSettings, because refreshBoundSettings dereferences
    // projectionChoice_ without a null check.
    build();
    refreshBoundSettings();
    // Notices for any key other than these three are ignored, so the Quick Look values are never
    // re-read from here.
    subscription_ = defaults_.subscribeOnMainQueue([this](const std::string& key) {
        if (key == defaultProjectionKey || key == cameraLabelStyleKey || key == stepDefaultWireframeEnabledKey)
            refreshBoundSettings();
    });
}

// The subscription is dropped explicitly as the first step of destruction, before the members and
// child widgets are torn down.
PreviewViewSettingsView::~PreviewViewSettingsView() { subscription_.reset(); }

void PreviewViewSettingsView::build() {
    setObjectName("PreviewViewSettingsView");
    // A resizable widget makes the content follow the viewport's width, so the labels wrap instead
    // of scrolling sideways.
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(this);
    content->setObjectName("content");
    auto* column = new QVBoxLayout(content);
    column->setSpacing(20);

    // Viewer section.
    auto viewer = makeSection("viewerSection", "magnifyingglass", text_.simpleViewerGroupTitle,
                              text_.simpleViewerGroupDescription, 20, content);
    // The handler only writes the setting. The segment shows the new value once the change notice
    // comes back through refreshBoundSettings. Example: a click on Orthographic sets
    // defaultProjectionKey, the notice arrives on the main queue, and then the segment is marked.
    projectionChoice_ = new SegmentedChoice(
        {{text_.projectionPerspective, std::string(rawValue(DefaultProjection::perspective))},
         {text_.projectionOrthographic, std::string(rawValue(DefaultProjection::orthographic))}},
        [this](const std::string& value) { defaults_.setString(defaultProjectionKey, value); });
    viewer.card->addWidget(makeRow("projectionRow", "perspective", text_.defaultProjectionTitle,
                                   text_.defaultProjectionDescription, projectionChoice_, 12, viewer.panel));
    // The column is created without a parent; makeRow hands it to the projection-style row.
    auto* styleColumn = new QWidget();
    auto* styleLayout = new QVBoxLayout(styleColumn);
    styleLayout->setContentsMargins(0, 0, 0, 0);
    styleLayout->setSpacing(8);
    for (CameraLabelStyle style : allCameraLabelStyles) {
        auto* row = new StyleOptionRow(style, styleColumn);
        // A click only writes the style's raw value. The check marks move when
        // refreshBoundSettings answers the notice.
        connect(row, &QAbstractButton::clicked, this,
                [this, style] { defaults_.setString(cameraLabelStyleKey, rawValue(style)); });
        styleLayout->addWidget(row);
        styleRows_.push_back(row);
    }
    viewer.card->addWidget(makeRow("labelStyleRow", "square.grid.2x2", text_.buttonLabelStyleTitle,
                                   text_.buttonLabelStyleDescription, styleColumn, 16, viewer.panel));
    // When the STEP texts are absent, no row is built and wireframeChoice_ stays null, which
    // refreshBoundSettings checks for.
    if (text_.showsStepWireframeRow()) {
        wireframeChoice_ =
            new SegmentedChoice({{*text_.stepWireframeOffLabel, "false"}, {*text_.stepWireframeOnLabel, "true"}},
                                [this](const std::string& value) {
                                    defaults_.setBool(stepDefaultWireframeEnabledKey, value == "true");
                                });
        viewer.card->addWidget(makeRow("stepWireframeRow", "cube.transparent", *text_.stepWireframeTitle,
                                       *text_.stepWireframeDescription, wireframeChoice_, 12, viewer.panel));
    }
    column->addWidget(viewer.panel);

    // Preview section.
    if (text_.showsPreviewSection()) {
        auto preview = makeSection("previewSection", "eye.fill", text_.previewSectionTitle(),
                                   text_.previewGroupDescription, 20, content);
        previewStyleChoice_ = new SegmentedChoice(
            {{*text_.quickLook3MFPreviewStyleCardLabel, "card"}, {*text_.quickLook3MFPreviewStyleSceneLabel, "scene"}},
            [this](const std::string& value) { chooseQuickLook3MFPreviewStyle(value); });
        // The initial selection is the value read from the store in the constructor; this row is
        // never refreshed from a notice.
        previewStyleChoice_->setSelectedValue(quickLook3MFPreviewStyleRawValue_);
        preview.card->addWidget(makeRow("previewStyleRow", "cube", *text_.quickLook3MFPreviewStyleTitle,
                                        *text_.quickLook3MFPreviewStyleDescription, previewStyleChoice_, 12,
                                        preview.panel));
        windowModeChoice_ = new SegmentedChoice(
            {{*text_.quickLookWindowModeDefaultLabel, "defaultWidth"}, {*text_.quickLookWindowModeWideLabel, "wide"}},
            [this](const std::string& value) { chooseQuickLookWindowMode(value); });
        windowModeChoice_->setSelectedValue(quickLookWindowModeRawValue_);
        preview.card->addWidget(makeRow("windowModeRow", "macwindow.and.cursorarrow", *text_.quickLookWindowModeTitle,
                                        *text_.quickLookWindowModeDescription, windowModeChoice_, 12, preview.panel));
        if (text_.showsRatingPromptRow()) {
            ratingChoice_ = new SegmentedChoice(
                {{*text_.ratingPromptShowLabel, "false"}, {*text_.ratingPromptHideLabel, "true"}},
                [this](const std::string& value) { chooseRatingPromptDisabled(value == "true"); });
            // The segment values name the stored disabled flag: "false" is the Show segment and
            // "true" is the Hide segment.
            ratingChoice_->setSelectedValue(ratingPromptDisabled_ ? "true" : "false");
            preview.card->addWidget(makeRow("ratingPromptRow", "star.bubble", *text_.ratingPromptDisabledTitle,
                                            *text_.ratingPromptDisabledDescription, ratingChoice_, 12, preview.panel));
        }
        column->addWidget(preview.panel);
    }

    // Thumbnail section.
    if (text_.showsThumbnailSection()) {
        auto thumbnail = makeSection("thumbnailSection", "photo.fill", *text_.thumbnailGroupTitle,
                                     text_.thumbnailGroupDescription, 12, content);
        // The card widget is fetched through the layout so the loose labels and the choice are
        // parented to the card.
        auto* card = thumbnail.card->parentWidget();
        thumbnail.card->addWidget(rowHeader("cube", *text_.thumbnail3MFModeTitle, card));
        thumbnail.card->addWidget(
            settingspanel::textLabel(*text_.thumbnail3MFModeDescription, TextStyle::Body, true, card));
        // Unlike the other rows, this choice goes straight into the card, under a header and
        // description added separately, with no row widget around it.
        thumbnailChoice_ = new SegmentedChoice({{*text_.thumbnail3MFModeFilePreferredLabel, "filePreferred"},
                                                {*text_.thumbnail3MFModeEngineUnifiedLabel, "engineUnified"}},
                                               [this](const std::string& value) { chooseThumbnail3MFMode(value); }, card);
        thumbnailChoice_->setObjectName("thumbnailModeChoice");
        thumbnailChoice_->setSelectedValue(thumbnail3MFModeRawValue_);
        thumbnail.card->addWidget(thumbnailChoice_);
        if (text_.showsRefreshBox()) {
            auto* box = new QWidget(card);
            box->setObjectName("refreshBox");
            auto* boxLayout = new QVBoxLayout(box);
            boxLayout->setContentsMargins(0, 4, 0, 0);
            boxLayout->setSpacing(8);
            boxLayout->addWidget(settingspanel::textLabel(*text_.thumbnailRefreshHint, TextStyle::Body, true, box));
            auto* commandRow = new QHBoxLayout();
            commandRow->setSpacing(8);
            auto* command = new QLabel(QString::fromStdString(*text_.thumbnailRefreshCommand), box);
            command->setObjectName("refreshCommand");
            // Plain text format shows the command literally, even if it contains characters that
            // look like markup.
            command->setTextFormat(Qt::PlainText);
            command->setWordWrap(true);
            command->setTextInteractionFlags(Qt::TextSelectableByMouse);
            QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            command->setFont(mono);
            // Caps the label at two lines of the fixed font plus 2 px. Example: a line spacing of
            // 15 gives at most 32 px.
            command->setMaximumHeight(QFontMetrics(mono).lineSpacing() * 2 + 2);
            commandRow->addWidget(command, 1);
            copyButton_ = new QPushButton(QString::fromStdString(*text_.thumbnailRefreshCopyButton), box);
            copyButton_->setObjectName("copyButton");
            connect(copyButton_, &QPushButton::clicked, this,
                    [this] { copyRefreshCommand(*text_.thumbnailRefreshCommand); });
            commandRow->addWidget(copyButton_);
            boxLayout->addLayout(commandRow);
            thumbnail.card->addWidget(box);
        }
        column->addWidget(thumbnail.panel);
    }
    // The trailing stretch keeps the sections packed at the top when the viewport is taller than
    // the content.
    column->addStretch(1);
    // The content is installed only after it is complete, and the scroll area takes ownership of
    // it.
    setWidget(content);
}

void PreviewViewSettingsView::refreshBoundSettings() {
    const auto projection = defaults_.stringForKey(defaultProjectionKey);
    // A missing setting shows as Perspective; a stored string that matches neither segment is
    // passed through as it is.
    projectionChoice_->setSelectedValue(projection.value_or(std::string(rawValue(DefaultProjection::perspective))));
    // A missing setting selects the xyz style.
    const std::string style = defaults_.stringForKey(cameraLabelStyleKey).value_or(std::string(rawValue(CameraLabelStyle::xyz)));
    // A row is selected only when the stored string equals its raw value exactly, so an unknown
    // stored string leaves every row unchecked.
    for (StyleOptionRow* row : styleRows_) row->setSelected(style == rawValue(row->style()));
    if (wireframeChoice_)
        wireframeChoice_->setSelectedValue(defaults_.boolForKey(stepDefaultWireframeEnabledKey) ? "true" : "false");
}

// The raw string is kept exactly as given, but only "scene" is stored as scene; any other value,
// even an unknown one, is stored as card.
void PreviewViewSettingsView::chooseQuickLook3MFPreviewStyle(const std::string& value) {
    quickLook3MFPreviewStyleRawValue_ = value;
    // The handlers are public and may run while their section is absent, so each control is
    // null-checked.
    if (previewStyleChoice_) previewStyleChoice_->setSelectedValue(value);
    QuickLookWindowPreferenceStore::setQuickLook3MFPreviewStyle(value == "scene" ? QuickLook3MFPreviewStyle::scene
                                                                                : QuickLook3MFPreviewStyle::card);
}

void PreviewViewSettingsView::chooseQuickLookWindowMode(const std::string& value) {
    quickLookWindowModeRawValue_ = value;
    if (windowModeChoice_) windowModeChoice_->setSelectedValue(value);
    // Only "wide" is stored as wide; every other string is stored as the default width.
    QuickLookWindowPreferenceStore::setInitialWindowMode(value == "wide" ? QuickLookInitialWindowMode::wide
                                                                         : QuickLookInitialWindowMode::defaultWidth);
}

void PreviewViewSettingsView::chooseRatingPromptDisabled(bool disabled) {
    ratingPromptDisabled_ = disabled;
    if (ratingChoice_) ratingChoice_->setSelectedValue(disabled ? "true" : "false");
    // The page's copy and control are updated before the write, and the value is not read back
    // from the store.
    QuickLookRatingPromptStore::setPromptDisabled(disabled);
}

void PreviewViewSettingsView::chooseThumbnail3MFMode(const std::string& value) {
    thumbnail3MFModeRawValue_ = value;
    if (thumbnailChoice_) thumbnailChoice_->setSelectedValue(value);
    // Only "engineUnified" is stored as engine-unified; every other string is stored as
    // file-preferred.
    QuickLookWindowPreferenceStore::setThumbnail3MFMode(value == "engineUnified" ? Thumbnail3MFMode::engineUnified
                                                                                 : Thumbnail3MFMode::filePreferred);
}

void PreviewViewSettingsView::copyRefreshCommand(const std::string& command) {
    settingspanel::copyToClipboard(command);
    setCopied(true);
    // Each press schedules its own reset; none is cancelled or replaced.
    QPointer<PreviewViewSettingsView> guard(this);
    // The guard makes a reset that fires after the page is destroyed do nothing. Example: presses
    // at 0 ms and at 1000 ms schedule resets at 1200 ms and 2200 ms, so the caption goes back at
    // 1200 ms, only 200 ms after the second press.
    scheduler_(copiedMilliseconds, [guard] {
        if (guard) guard->setCopied(false);
    });
}

void PreviewViewSettingsView::setCopied(bool copied) {
    // The flag is always recorded; the caption changes only when the copy button exists and the
    // refresh box is shown.
    thumbnailRefreshCopied_ = copied;
    if (copyButton_ && text_.showsRefreshBox())
        copyButton_->setText(QString::fromStdString(copied ? *text_.thumbnailRefreshCopiedText
                                                           : *text_.thumbnailRefreshCopyButton));
}

}  // namespace orvalis
