#pragma once
// A preview controller shown in a window of the preview's size on the virtual display,
// with the preview's bundle (so that loads run as in the extension) and a temporary home.

#include <gtest/gtest.h>

#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "OrvalisExtension/PreviewViewController.h"
#include "support/GuiTestSupport.h"
#include "support/TestSupport.h"

namespace orvalis::test {

// One request's answers: how often the handler was called, and with what.
struct Answer {
    int calls = 0;
    std::optional<Error> error;
    bool done() const { return calls > 0; }
};

std::filesystem::path modelPath(const std::string& name);  // tests/data/models/<name>/<name>.gltf

class PreviewTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts a request for `path`; the answer fills in when the handler is called.
    std::shared_ptr<Answer> request(const std::filesystem::path& path);
    // Starts a request and waits for its answer.
    std::shared_ptr<Answer> show(const std::filesystem::path& path);
    // Waits until every answer is in, then a little more, so that a second call would show.
    void settle(std::initializer_list<std::shared_ptr<Answer>> answers);

    // Waits for a fresh frame of the scene view and grabs the whole window.
    QImage grabWindow();

    IsolatedHome home;
    TempDir dir;
    std::shared_ptr<PreviewViewController> controller;
    std::unique_ptr<QWidget> window;
};

}  // namespace orvalis::test
