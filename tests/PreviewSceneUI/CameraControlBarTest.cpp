// The camera control bar on a virtual display, over a store of the test's own: the row's
// items, the wireframe button, the light button's fill level and the orientation captions
// with their live setting.
#include "PreviewSceneUI/widgets/CameraControlBar.h"

#include <gtest/gtest.h>

#include <QGlyphRun>
#include <QLabel>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>
#include <algorithm>
#include <thread>

#include "PreviewSceneUI/widgets/PreviewViewSettingsView.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/PropertyList.h"
#include "support/FakePreviewStore.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"

namespace orvalis {
namespace {

// The bar's visible items from left to right: "button", "divider" or "other".
std::vector<std::string> rowItems(const CameraControlBar& bar) {
    // Only direct children that would be visible once the bar is shown are counted, so a hidden
    // wireframe button leaves no gap in the result.
    std::vector<QWidget*> items;
    for (QWidget* child : bar.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(&bar)) items.push_back(child);
    // Sorting by x gives left-to-right order, whatever order the children were created in.
    std::sort(items.begin(), items.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    std::vector<std::string> kinds;
    // Any QAbstractButton counts as a button. ControlBarDivider is checked next, so other widgets,
    // such as an accessory label, become "other".
    for (QWidget* item : items)
        kinds.push_back(qobject_cast<QAbstractButton*>(item) ? "button"
                        : qobject_cast<ControlBarDivider*>(item) ? "divider"
                                                                  : "other");
    return kinds;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // Returning false lets the paint go on to the widget, so counting never changes what is
        // drawn.
        return false;
    }
};

class CameraControlBarTest : public testing::Test {
protected:
    void SetUp() override {
        // Clearing the stored style makes every test start from the axis captions, whatever an
        // earlier test left.
        defaults.removeObject("cameraLabelStyle");
        store = std::make_shared<test::FakePreviewStore>();
    }
    void TearDown() override { test::settle(); }

    CameraControlBar& show(std::shared_ptr<PreviewSceneStoreProtocol> shownStore, QWidget* accessory = nullptr) {
        // The bar receives the fixture's defaults object, so tests change its settings through
        // that same object. Each interaction the bar reports adds one to interactions.
        bar = std::make_unique<CameraControlBar>(std::move(shownStore), [this] { ++interactions; }, accessory, nullptr,
                                                 defaults);
        bar->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(bar.get()));
        return *bar;
    }
    std::vector<std::string> captions() const {
        std::vector<std::string> texts;
        // Reads the captions live from the buttons, in the bar's orientation order.
        for (const auto* button : bar->orientationButtons()) texts.push_back(button->caption().toStdString());
        return texts;
    }

    test::IsolatedHome home;
    UserDefaults defaults{"com.example.CameraControlBarTest"};
    std::shared_ptr<test::FakePreviewStore> store;
    std::unique_ptr<CameraControlBar> bar;
    int interactions = 0;
};

TEST_F(CameraControlBarTest, RowHoldsNineButtonsAndTwoDividersWithoutWireframe) {
    show(store);
    // Eleven items: a button, a divider, two buttons, a divider, then six buttons. The wireframe
    // slot is absent when the store lacks support for it.
    EXPECT_EQ(rowItems(*bar), (std::vector<std::string>{"button", "divider", "button", "button", "divider", "button",
                                                          "button", "button", "button", "button", "button"}));
    EXPECT_FALSE(bar->wireframeButton()->isVisibleTo(bar.get()));
    EXPECT_EQ(bar->resetButton()->iconSource(), ControlButton::IconSource::system("viewfinder"));
    EXPECT_FALSE(bar->resetButton()->isActive());
    for (QAbstractButton* button : bar->findChildren<QAbstractButton*>()) {
        // Every button, shown or hidden, is 32 by 32 and has no tooltip.
        EXPECT_EQ(button->size(), QSize(32, 32));
        EXPECT_TRUE(button->toolTip().isEmpty());
    }
}

TEST_F(CameraControlBarTest, EverySymbolButtonHasALocalizedAccessibleNameAndNoTooltip) {
    test::TempDir bundle;
    // A throwaway bundle holding a German string table with a single entry.
    bundle.write("Kit.app/Resources/de.lproj/Localizable.plist",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                 "<key>Reset Camera</key><string>Kamera zur\u00fccksetzen</string></dict></plist>\n");
    // The previous bundle path is kept, empty when none was set, so it can be restored.
    const std::string previous = Bundle::main().bundleURL().empty() ? std::string() : Bundle::main().bundleURL().path();
    Bundle::setMainBundlePath(bundle.str() + "/Kit.app");
    test::ScopedEnv language("LANGUAGE", "de");
    store->wireframeSupported = true;
    show(store);
    // The path is restored right after construction, yet the German name still shows below, so
    // names are looked up when the bar is built.
    Bundle::setMainBundlePath(previous);
    EXPECT_EQ(bar->resetButton()->accessibleName(), QString::fromUtf8("Kamera zur\u00fccksetzen"));
    QStringList names;
    for (QAbstractButton* button : bar->findChildren<QAbstractButton*>()) {
        EXPECT_FALSE(button->accessibleName().isEmpty()) << button->metaObject()->className();
        EXPECT_TRUE(button->toolTip().isEmpty());
        names << button->accessibleName();
    }
    // An orientation button is named by its caption.
    for (const ViewOrientationButton* button : bar->orientationButtons())
        EXPECT_EQ(button->accessibleName(), button->caption());
    names.removeDuplicates();
    // Dropping duplicates changes nothing only if all accessible names differ.
    EXPECT_EQ(names.size(), bar->findChildren<QAbstractButton*>().size());  // no two alike
}

TEST_F(CameraControlBarTest, AnAccessoryEndsTheRowAfterAThirdDivider) {
    auto* accessory = new QLabel("menu");
    show(store, accessory);
    const auto items = rowItems(*bar);
    // The eleven standard items plus a third divider and the accessory make thirteen.
    ASSERT_EQ(items.size(), 13u);
    EXPECT_EQ(std::count(items.begin(), items.end(), "divider"), 3);
    EXPECT_EQ(items[11], "divider");
    EXPECT_EQ(items[12], "other");
    // The bar adopts the accessory as a child, so the bar also deletes it.
    EXPECT_EQ(accessory->parentWidget(), bar.get());
}

TEST_F(CameraControlBarTest, AStoreWithAWireframeFormGetsItsButtonBetweenProjectionAndLight) {
    store->wireframeSupported = true;
    show(store);
    // With support, the wireframe button is the fifth item and the row has twelve items.
    EXPECT_EQ(rowItems(*bar), (std::vector<std::string>{"button", "divider", "button", "button", "button", "divider",
                                                          "button", "button", "button", "button", "button", "button"}));
    ControlButton* wireframe = bar->wireframeButton();
    EXPECT_GT(wireframe->x(), bar->projectionButton()->x());
    EXPECT_LT(wireframe->x(), bar->lightingButton()->x());
    EXPECT_EQ(wireframe->iconSource(), ControlButton::IconSource::system("cube.fill"));
    // One click toggles the store once, counts one interaction, swaps the icon and marks the
    // button active.
    QTest::mouseClick(wireframe, Qt::LeftButton);
    EXPECT_EQ(store->wireframeToggles, 1);
    EXPECT_EQ(interactions, 1);
    EXPECT_EQ(wireframe->iconSource(), ControlButton::IconSource::system("cube.transparent"));
    EXPECT_TRUE(wireframe->isActive());
}

TEST(LightingControlButtonTest, FillLevelFollowsTheLevelsAndOnlyTheDefaultIsNeutral) {
    // Fill maps the level across the range from the lowest to the highest level onto 0.2 to 1.0,
    // clamped at both ends. For 1.0 it is 0.2 + (1.0 - 0.6) / 1.9 * 0.8, about 0.368.
    const std::vector<double> levels{0.6, 1.0, 1.6, 2.5};
    struct Case {
        double level;
        std::vector<double> levels;
        double fill;
        bool neutral;
    };
    // With no levels, the fill runs from 0.2 at the default up to 1.0 a thousandth above it, as
    // the 1.0005 and 1.001 cases show. Neutrality allows 1.005 but not 1.2.
    const Case cases[] = {
        {0.6, levels, 0.2, false},
        {1.0, levels, 0.2 + 0.4 / 1.9 * 0.8, true},  // about 0.368
        {1.6, levels, 0.2 + 1.0 / 1.9 * 0.8, false},  // about 0.621
        {2.5, levels, 1.0, false},
        {0.3, levels, 0.2, false},   // below the lowest
        {4.0, levels, 1.0, false},   // above the highest
        {1.005, levels, 0.2 + 0.405 / 1.9 * 0.8, true},
        {1.0, {}, 0.2, true},        // no levels: the default is both ends
        {0.5, {}, 0.2, false},
        {1.0005, {}, 0.2 + 0.5 * 0.8, true},
        {1.001, {}, 1.0, true},
        {1.2, {}, 1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_NEAR(LightingControlButton::fillLevel(c.level, 1.0, c.levels), c.fill, 1e-9);
        EXPECT_EQ(LightingControlButton::isNeutral(c.level, 1.0), c.neutral);
    }
}

TEST_F(CameraControlBarTest, CaptionsFollowTheLabelStyleSetting) {
    show(store);
    struct Case {
        std::optional<std::string> stored;
        std::vector<std::string> captions;
    };
    // Axis captions in the buttons' order; the English row uses the same order.
    const std::vector<std::string> axis{"-Y", "+Y", "+Z", "-Z", "-X", "+X"};
    // Only the exact values XYZ, English and Chinese select a style. A different letter case, a
    // trailing space, an empty string or a missing key falls back to the axis captions.
    const Case cases[] = {
        {std::nullopt, axis},
        {"XYZ", axis},
        {"English", {"F", "Bk", "T", "B", "L", "R"}},
        {"Chinese", {"\u524D", "\u540E", "\u9876", "\u5E95", "\u5DE6", "\u53F3"}},
        {"english", axis},
        {"Chinese ", axis},
        {"", axis},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(missing)"));
        // The bar is not shown again between cases, so captions() checks that a change in defaults
        // reaches buttons already on screen.
        if (c.stored)
            defaults.setString("cameraLabelStyle", *c.stored);
        else
            defaults.removeObject("cameraLabelStyle");
        EXPECT_EQ(captions(), c.captions);
    }
}

TEST_F(CameraControlBarTest, ChineseCaptionsAreDrawnWithRealGlyphs) {
    defaults.setString("cameraLabelStyle", "Chinese");
    show(store);
    std::vector<QImage> drawn;
    for (ViewOrientationButton* button : bar->orientationButtons()) {
        const QString caption = button->caption();
        SCOPED_TRACE(caption.toStdString());
        QFont font = button->font();
        font.setPixelSize(12);
        font.setBold(true);
        // Every glyph that would be drawn comes from a font that has it (glyph 0 is the
        // missing-glyph box).
        QTextLayout layout(caption, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        // Each glyph run comes from one resolved font, and font fallback may split a caption into
        // several runs.
        const auto runs = layout.glyphRuns();
        ASSERT_FALSE(runs.isEmpty());
        for (const QGlyphRun& run : runs) {
            // Checking only the first character is enough because each of these captions is a
            // single character.
            EXPECT_TRUE(run.rawFont().supportsCharacter(caption.at(0))) << run.rawFont().familyName().toStdString();
            for (const quint32 glyph : run.glyphIndexes()) EXPECT_NE(glyph, 0u);
        }
        drawn.push_back(button->grab().toImage());
    }
    // Six different characters give six different pictures (boxes would all look alike).
    for (std::size_t i = 0; i < drawn.size(); ++i)
        for (std::size_t j = i + 1; j < drawn.size(); ++j) EXPECT_NE(drawn[i], drawn[j]) << i << " " << j;
}

// The settings page and the bar read one setting: choosing a caption style on the page
// redraws the bar's captions, and choosing the axes again brings them back.
TEST_F(CameraControlBarTest, ChoosingACaptionStyleOnTheSettingsPageRedrawsTheBar) {
    show(store);
    // The page is built on the same defaults object as the bar.
    PreviewViewSettingsView page(PreviewSettingsText::defaultEnglish(), defaults);
    page.show();
    const std::vector<std::string> axes = captions();
    ViewOrientationButton* front = bar->orientationButtons().front();

    // Rows are found by object names that match the style values.
    auto* chinese = page.findChild<StyleOptionRow*>("Chinese");
    ASSERT_NE(chinese, nullptr);
    chinese->click();
    // The captions are waited for because the bar changes them only after the setting change is
    // delivered.
    EXPECT_TRUE(test::waitFor([&] { return front->caption() == "\u524D"; }));
    EXPECT_NE(captions(), axes);
    EXPECT_TRUE(test::waitFor([&] { return front->accessibleName() == "\u524D"; }));  // the name follows

    auto* english = page.findChild<StyleOptionRow*>("English");
    ASSERT_NE(english, nullptr);
    english->click();
    EXPECT_TRUE(test::waitFor([&] { return front->caption() == "F"; }));

    // Choosing the axes last brings back the captions read before any change.
    page.findChild<StyleOptionRow*>("XYZ")->click();
    EXPECT_TRUE(test::waitFor([&] { return captions() == axes; }));
}

TEST_F(CameraControlBarTest, ACaptionChangeInThisOrAnotherProcessRedrawsTheButtons) {
    show(store);
    ViewOrientationButton* front = bar->orientationButtons().front();
    PaintCounter counter;
    front->installEventFilter(&counter);
    // Letting pending work finish first keeps paints from the bar's showing out of the count.
    test::settle();

    // Through another defaults object of this process, from another thread.
    int before = counter.paints;
    // A separate defaults object with the same suite name, written from another thread, must still
    // reach this bar.
    std::thread writer([] { UserDefaults("com.example.CameraControlBarTest").setString("cameraLabelStyle", "English"); });
    // Joining first means any later paint follows a write that has finished.
    writer.join();
    EXPECT_TRUE(test::waitFor([&] { return counter.paints > before; }));
    EXPECT_EQ(front->caption(), "F");

    // Another process replaces the file.
    before = counter.paints;
    // Replacing the defaults file atomically with a binary property list, as another process
    // would, must also trigger a repaint.
    PropertyList::Dictionary values{{"cameraLabelStyle", PropertyList::fromString("Chinese")}};
    const auto bytes = encodeBinaryPropertyList(PropertyList(values));
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(writeFileAtomically(defaults.filePath(), *bytes, 0600));
    EXPECT_TRUE(test::waitFor([&] { return counter.paints > before; }));
    EXPECT_EQ(front->caption(), "\u524D");
    // The filter is removed before the local counter goes out of scope, while the button lives on.
    front->removeEventFilter(&counter);
}

}  // namespace
}  // namespace orvalis
