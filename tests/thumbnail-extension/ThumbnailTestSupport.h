#pragma once
// Runs thumbnail requests the way the thumbnailer does, inside temporary home folders and
// with the thumbnailer's own bundle.

#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "platform/quicklook/ThumbnailHost.h"
#include "support/TestSupport.h"
#include "thumbnail-extension/ThumbnailProvider.h"

namespace orvalis::test {

class ThumbnailTest : public testing::Test {
protected:
    void SetUp() override { Bundle::setMainBundlePath(ORVALIS_THUMBNAIL_BUNDLE); }
    void TearDown() override { Bundle::setMainBundlePath(ORVALIS_THUMBNAIL_BUNDLE); }

    Result<RasterImage> thumbnail(const Url& url, double size, double scale = 1) {
        ThumbnailProvider provider;
        return quicklook::renderThumbnailRequest(provider, {url, {size, size}, scale});
    }

    IsolatedHome home;
    TempDir dir;
};

}  // namespace orvalis::test
