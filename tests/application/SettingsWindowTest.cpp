// The Settings window on a virtual display: its minimum size, one thumbnail refresh at a
// time for the whole process (also across closing and opening the window again), a failed
// refresh's one alert, folder authorization with one alert per failing folder (and none for a
// damaged bookmarks file, which is kept aside), and the folder panel starting in the real
// home folder. With ORVALIS_SCREENSHOT_DIR set, pictures
// of the guide and the About tab are written there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <thread>

#include "PreviewSceneUI/widgets/ShellCreditsView.h"
#include "application/windows/GltfCreditsView.h"
#include "application/windows/GltfSettingsRootView.h"
#include "application/windows/SettingsWindow.h"
#include "platform/foundation/Bundle.h"
#include "application/windows/ThumbnailRefreshState.h"
#include "platform/foundation/SymbolLookup.h"
#include "platform/ui/Presenter.h"
#include "scene-loading/GltfFolderTokenStore.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"

namespace orvalis {
namespace {

// Records alerts and answers the folder panel with the folders the test gives.
class RecordingPresenter : public ui::Presenter {
public:
    // Every alert the code under test presents, in order; tests check their count and messageText.
    std::vector<ui::Alert> alerts;
    // Options of every folder panel requested, so a test can count the panels and check how each
    // was set up.
    std::vector<ui::OpenPanelOptions> panels;
    // The answer every panel gives; left empty, the panel answers as cancelled, as the home-folder
    // test relies on.
    std::vector<std::string> folders;

    // Answers at once with button 0, inside the call, so an alert raised by a click is already
    // recorded when click() returns.
    void presentAlert(const ui::Alert& alert, QWidget*, std::function<void(int)> done) override {
        alerts.push_back(alert);
        done(0);
    }
    // Answers inside the call with the folders the test set, so authorization has finished by the
    // time the button's click() returns.
    void presentOpenPanel(const ui::OpenPanelOptions& options, QWidget*,
                          std::function<void(std::vector<std::string>)> done) override {
        panels.push_back(options);
        done(folders);
    }
};

// Ignores its arguments and returns a strdup copy of "token"; useFixedTokens puts it in place of
// the sandbox token issuer.
char* issueToken(const char*, const char*, std::uint64_t) { return strdup("token"); }

class SettingsWindowTest : public testing::Test {
protected:
    // The refresh function only stores its completion, so a refresh stays running until the test
    // calls one; completions.size() is the number of refreshes started.
    void SetUp() override {
        ui::Presenter::setShared(&presenter);
        setThumbnailRefreshFunctionForTesting([this](std::function<void(Status)> completion) {
            completions.push_back(std::move(completion));
        });
    }
    // The refresh state is process-wide, so a refresh left pending would leave the next test's
    // button disabled; the hooks are reset only after the window has closed, and
    // setShared(nullptr) drops the pointer to presenter, which dies with the fixture.
    void TearDown() override {
        // Ends any refresh left running so the next test starts with none.
        for (auto& completion : completions) completion({});
        test::waitFor([] { return !ThumbnailRefreshState::shared().isRefreshing(); }, 2000);
        // showSettingsWindow hands back the one shared window, so closing it makes the next test
        // work on a newly built view.
        if (QWidget* window = showSettingsWindow()) window->close();
        QApplication::processEvents();
        setThumbnailRefreshFunctionForTesting({});
        ui::Presenter::setShared(nullptr);
        SymbolLookup::setForTesting({});
    }
    // Opens or raises the shared window and returns its root view.
    static GltfSettingsRootView* openWindow() { return showSettingsWindow()->findChild<GltfSettingsRootView*>(); }
    static QPushButton* refreshButton(GltfSettingsRootView* root) { return root->guide()->extensionCard()->refreshButton(); }

    RecordingPresenter presenter;
    std::vector<std::function<void(Status)>> completions;
};

TEST_F(SettingsWindowTest, OneSharedWindowThatCannotShrinkBelowItsMinimum) {
    GltfSettingsRootView* root = openWindow();
    // A second call gives the same window rather than a new one.
    EXPECT_EQ(showSettingsWindow(), root->window());  // raised, not made anew
    EXPECT_EQ(root->window()->windowTitle(), "Settings");
    EXPECT_EQ(root->count(), 2);
    EXPECT_EQ(root->tabText(0), "Guide");
    EXPECT_EQ(root->tabText(1), "About");
    // Asks for a size below the minimum; processing events lets the resize take effect before the
    // view's size is read.
    root->window()->resize(300, 200);
    QApplication::processEvents();
    EXPECT_GE(root->width(), 720);
    EXPECT_GE(root->height(), 540);
}

TEST_F(SettingsWindowTest, TheGuideNeverAsksToEnableWhatItSaysNeedsNoEnabling) {
    GltfExtensionSettingsCard* card = openWindow()->guide()->extensionCard();
    QStringList texts;
    for (QLabel* label : card->findChildren<QLabel*>()) texts << label->text();
    // Exactly one label may say it; a count of zero or two both fail, and the joined texts are
    // printed to show why.
    EXPECT_TRUE(texts.filter("there is nothing to enable").size() == 1) << texts.join("\n").toStdString();
    EXPECT_TRUE(texts.filter("enabled in").isEmpty()) << texts.join("\n").toStdString();
    EXPECT_EQ(card->openSettingsButton()->text(), "Show Thumbnailer Folder");
}

TEST_F(SettingsWindowTest, OneRefreshAtATimeAlsoAcrossReopeningTheWindow) {
    QPointer<GltfSettingsRootView> root = openWindow();
    QPushButton* button = refreshButton(root);
    // The second click comes while the first refresh is still running, so it must start nothing:
    // completions stays at one.
    button->click();
    button->click();
    EXPECT_EQ(completions.size(), 1u);
    EXPECT_EQ(button->text(), "Refreshing...");
    EXPECT_FALSE(button->isEnabled());

    // Waiting until the QPointer is null proves the old view is gone, so the reopened button can
    // learn "Refreshing..." only from ThumbnailRefreshState::shared().
    root->window()->close();
    ASSERT_TRUE(test::waitFor([&] { return root.isNull(); }, 2000));
    GltfSettingsRootView* reopened = openWindow();
    QPushButton* again = refreshButton(reopened);
    EXPECT_EQ(again->text(), "Refreshing...");
    EXPECT_FALSE(again->isEnabled());
    again->click();  // disabled: nothing
    ThumbnailRefreshState::shared().refresh(reopened);  // even a direct request waits for the running one
    EXPECT_EQ(completions.size(), 1u);

    // An empty Status counts as success: the button is freed and no alert follows. waitFor is
    // needed because the button may change only once events are processed.
    completions[0]({});
    ASSERT_TRUE(test::waitFor([&] { return again->isEnabled(); }, 2000));
    EXPECT_EQ(again->text(), "Refresh Thumbnails");
    EXPECT_TRUE(presenter.alerts.empty());
    // With the first refresh ended, a click starts a second one.
    again->click();
    EXPECT_EQ(completions.size(), 2u);  // a new refresh once the first has ended
}

TEST_F(SettingsWindowTest, FailedRefreshShowsOneAlertAndFreesTheButton) {
    QPushButton* button = refreshButton(openWindow());
    button->click();
    ASSERT_EQ(completions.size(), 1u);
    // The refresh ends on another thread, as the real one does.
    std::thread([completion = completions[0]] {
        // The alert's messageText is exactly the message passed to fail().
        completion(fail("GltfThumbnailRefresh", 3, "The cache cleaner failed: permission denied"));
    }).join();
    ASSERT_TRUE(test::waitFor([&] { return button->isEnabled(); }, 2000));
    EXPECT_EQ(button->text(), "Refresh Thumbnails");
    ASSERT_EQ(presenter.alerts.size(), 1u);
    EXPECT_EQ(presenter.alerts[0].messageText, "The cache cleaner failed: permission denied");
    // Clearing keeps TearDown from calling this completion a second time.
    completions.clear();
}

// The token issuer of the sandbox layer answers with a fixed token here; its other
// functions (which seal the bookmarks) are the library's.
void useFixedTokens() {
    // Only the token issuer is replaced; every other name is resolved by dlsym over all loaded
    // images.
    SymbolLookup::setForTesting([](const std::string& name) -> void* {
        if (name == "sandbox_extension_issue_file") return reinterpret_cast<void*>(&issueToken);
        return dlsym(RTLD_DEFAULT, name.c_str());
    });
}

TEST_F(SettingsWindowTest, EachFailingFolderShowsOneAlertAndTheOthersAreAuthorized) {
    // IsolatedHome keeps the bookmarks store out of the real home folder.
    test::IsolatedHome home;
    useFixedTokens();
    test::TempDir dir;
    const std::string first = dir.str() + "/first";
    const std::string third = dir.str() + "/third";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(third);
    // The middle folder is never created: it must give the one alert, while first and third are
    // still stored.
    presenter.folders = {first, dir.str() + "/missing", third};
    openWindow()->guide()->extensionCard()->authorizeButton()->click();

    ASSERT_EQ(presenter.panels.size(), 1u);
    const ui::OpenPanelOptions& panel = presenter.panels[0];
    EXPECT_TRUE(panel.choosesDirectories);
    EXPECT_TRUE(panel.allowsMultipleSelection);
    EXPECT_EQ(panel.prompt, "Authorize");
    ASSERT_EQ(presenter.alerts.size(), 1u);
    EXPECT_NE(presenter.alerts[0].messageText.find("missing"), std::string::npos) << presenter.alerts[0].messageText;
    auto bookmarks = GltfFolderTokenStore::loadBookmarks();
    ASSERT_TRUE(bookmarks) << bookmarks.error().message;
    EXPECT_EQ(bookmarks->size(), 2u);
    // Bookmarks are keyed by the standardized path of the folder's file URL.
    EXPECT_EQ(bookmarks->count(Url::fileURL(first, true).standardized().path()), 1u);
    EXPECT_EQ(bookmarks->count(Url::fileURL(third, true).standardized().path()), 1u);
}

// A damaged bookmarks file no longer turns every authorization into an alert: it is kept
// aside, and the folders chosen are authorized.
TEST_F(SettingsWindowTest, ADamagedBookmarksFileDoesNotStopAuthorizing) {
    test::IsolatedHome home;
    useFixedTokens();
    test::TempDir dir;
    const std::string chosen = dir.str() + "/chosen";
    std::filesystem::create_directories(chosen);
    // The store's own file is filled with bytes that do not parse, in a folder made first because
    // the isolated home may not have it yet.
    const std::string file = GltfFolderTokenStore::bookmarksURL()->path();
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    { std::ofstream(file, std::ios::binary) << "junk, not a property list"; }
    presenter.folders = {chosen};
    openWindow()->guide()->extensionCard()->authorizeButton()->click();

    EXPECT_TRUE(presenter.alerts.empty()) << presenter.alerts[0].messageText;
    auto bookmarks = GltfFolderTokenStore::loadBookmarks();
    ASSERT_TRUE(bookmarks) << bookmarks.error().message;
    EXPECT_EQ(bookmarks->count(chosen), 1u);
    // The damaged contents are kept, unchanged, beside the store under a ".damaged" suffix.
    EXPECT_EQ(test::readText(file + ".damaged"), "junk, not a property list");
}

TEST_F(SettingsWindowTest, FolderPanelStartsInTheRealHomeFolderNotTheProcessHome) {
    test::IsolatedHome home;
    test::TempDir other;
    // HOME now names another folder, yet the panel must open in the IsolatedHome folder.
    test::ScopedEnv processHome("HOME", other.str());
    // presenter.folders is empty, so the panel answers as cancelled and no alert may follow.
    openWindow()->guide()->extensionCard()->authorizeButton()->click();  // the panel answers: cancelled
    ASSERT_EQ(presenter.panels.size(), 1u);
    EXPECT_EQ(presenter.panels[0].directory, home.str());
    EXPECT_TRUE(presenter.alerts.empty());
}

TEST_F(SettingsWindowTest, AboutListsTheRelatedProductsAndATapOpensTheCreditsSheet) {
    GltfAboutTabView* about = openWindow()->about();
    std::vector<std::string> tips;
    // Only buttons with a tooltip count, and their order must match gltfRelatedProducts().
    for (QPushButton* button : about->findChildren<QPushButton*>())
        if (!button->toolTip().isEmpty()) tips.push_back(button->toolTip().toStdString());
    std::vector<std::string> expected;
    for (const GltfRelatedProduct& product : gltfRelatedProducts()) expected.push_back(product.description);
    EXPECT_EQ(tips, expected);

    QLabel* link = nullptr;
    // If several labels carry this text, the last one found is clicked.
    for (QLabel* label : about->findChildren<QLabel*>())
        if (label->text() == "Third-Party Libraries") link = label;
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(about->isCreditsPresented());
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_TRUE(about->isCreditsPresented());
    QWidget* sheet = about->creditsSheet();
    ASSERT_NE(sheet, nullptr);
    auto* credits = sheet->findChild<GltfCreditsView*>();
    ASSERT_NE(credits, nullptr);
    EXPECT_EQ(credits->libraries(), suiteAcknowledgments());
    ASSERT_GE(credits->libraries().size(), 2u);
    EXPECT_EQ(credits->libraries()[0].title, "Draco");
    ASSERT_NE(credits->findChild<ShellCreditsView*>(), nullptr);
    QStringList shown;
    for (QLabel* label : credits->findChildren<QLabel*>()) shown << label->text();
    EXPECT_TRUE(shown.contains("Third-Party Libraries"));
    EXPECT_TRUE(shown.contains("Draco"));
    // The sheet cannot shrink below 640 by 420.
    sheet->resize(100, 100);
    EXPECT_GE(sheet->width(), 640);
    EXPECT_GE(sheet->height(), 420);
    sheet->close();
    // Closing the sheet clears the presented flag, possibly only after events are processed.
    EXPECT_TRUE(test::waitFor([&] { return !about->isCreditsPresented(); }, 2000));
}

// Both tabs and the credits draw in the light and the dark palette: the window takes the
// palette's background. The pictures are written when ORVALIS_SCREENSHOT_DIR names a folder.
TEST_F(SettingsWindowTest, TheAboutTabShowsTheBundlesVersionLine) {
    test::TempDir bundle;
    bundle.write("Orvalis.app/Info.plist",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                 "<key>CFBundleShortVersionString</key><string>0.1.0</string>"
                 "<key>CFBundleVersion</key><string>1</string></dict></plist>\n");
    // An empty bundle URL is saved as an empty string, which setMainBundlePath gets back on
    // restore.
    const std::string previous = Bundle::main().bundleURL().empty() ? std::string() : Bundle::main().bundleURL().path();
    Bundle::setMainBundlePath(bundle.str() + "/Orvalis.app");
    GltfAboutTabView about(false, gltfRelatedProducts());
    // The path is restored before the labels are checked, so the version line must already have
    // been read while the view was built.
    Bundle::setMainBundlePath(previous);
    QStringList lines;
    for (QLabel* label : about.findChildren<QLabel*>()) lines << label->text();
    EXPECT_TRUE(lines.contains("Version 0.1.0 (1)")) << lines.join(" | ").toStdString();
}

TEST_F(SettingsWindowTest, TabsAndCreditsDrawInLightAndDarkPalettes) {
    const QByteArray dir = qgetenv("ORVALIS_SCREENSHOT_DIR");
    // Pictures are written only when ORVALIS_SCREENSHOT_DIR is set and not empty.
    const auto save = [&](const QImage& image, const QString& name) {
        if (!dir.isEmpty()) image.save(QString::fromUtf8(dir) + "/" + name);
    };
    // Averages lightnessF, which runs from 0 to 1, over every fourth pixel in each direction.
    const auto meanLightness = [](const QImage& image) {
        double sum = 0;
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4) sum += image.pixelColor(x, y).lightnessF();
        return sum / ((image.height() / 4 + 1) * (image.width() / 4 + 1));
    };
    // First index: 0 for light, 1 for dark; second: the tab.
    double brightness[2][2] = {};  // [dark][tab]
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    // Dark window, base and button colours with light text, so a view drawing the palette's
    // background comes out dark.
    dark.setColor(QPalette::Window, QColor(36, 36, 38));
    dark.setColor(QPalette::Base, QColor(30, 30, 32));
    dark.setColor(QPalette::Button, QColor(50, 50, 52));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 240));
    dark.setColor(QPalette::Text, QColor(235, 235, 240));
    dark.setColor(QPalette::ButtonText, QColor(235, 235, 240));
    dark.setColor(QPalette::PlaceholderText, QColor(150, 150, 155));
    for (auto [palette, name] : {std::pair{light, "light"}, std::pair{dark, "dark"}}) {
        QApplication::setPalette(palette);
        GltfSettingsRootView* root = openWindow();
        QApplication::processEvents();
        for (int tab = 0; tab < 2; ++tab) {
            root->setCurrentIndex(tab);
            QApplication::processEvents();
            const QImage picture = root->grab().toImage();
            ASSERT_FALSE(picture.isNull());
            // The name picks the row: "dark" gives 1, "light" gives 0.
            brightness[name == std::string("dark")][tab] = meanLightness(picture);
            save(picture, QStringLiteral("settings-%1-%2.png").arg(tab).arg(name));
        }
        root->about()->setCreditsPresented(true);
        QApplication::processEvents();
        const QImage credits = root->about()->creditsSheet()->grab().toImage();
        ASSERT_FALSE(credits.isNull());
        save(credits, QStringLiteral("credits-%1.png").arg(name));
        root->about()->setCreditsPresented(false);
        // Closing lets the next pass build the window again under its palette.
        root->window()->close();
        QApplication::processEvents();
    }
    // The light palette is restored before the checks, so a failing check cannot leave the dark
    // one to later tests.
    QApplication::setPalette(light);
    for (int tab = 0; tab < 2; ++tab) {
        SCOPED_TRACE(tab);
        // Both tabs must average above 0.6 in the light palette and below 0.4 in the dark one.
        EXPECT_GT(brightness[0][tab], 0.6);
        EXPECT_LT(brightness[1][tab], 0.4);
    }
}

}  // namespace
}  // namespace orvalis
