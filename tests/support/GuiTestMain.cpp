// The main of the GUI test programs: one application object for all tests, with the main
// queue bound to its event loop. Listing the tests needs no display, so it makes none.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>
#include <cstring>
#include <memory>

#include "platform/ui/MainQueueBinding.h"

int main(int argc, char** argv) {
    bool listing = false;  // before InitGoogleTest, which takes its flags out of argv
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) listing = true;
    testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QApplication> application;
    if (!listing) {
        QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        application = std::make_unique<QApplication>(argc, argv);
        // A fixed palette and style, so that screenshots do not follow the desktop's theme.
        QApplication::setStyle("Fusion");
        QApplication::setPalette(QApplication::style()->standardPalette());
        orvalis::ui::MainQueueBinding::bind(application.get());
    }
    return RUN_ALL_TESTS();
}
