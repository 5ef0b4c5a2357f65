// The settings router's view of the running system: the desktop, opened through its
// workspace; the thumbnailer file installed beside the running program.

#include "PreviewSceneUI/SystemSettingsRouter.h"

#include <sys/stat.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/SystemFolders.h"
#include "platform/foundation/Url.h"
#include "platform/workspace/Workspace.h"

namespace orvalis::SystemSettingsRouter {

Environment Environment::current() {
    Environment environment;
    environment.openURL = [](const Url& url) { return workspace::Workspace().open(url).has_value(); };
    environment.fileExists = [](const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0;
    };
    // Nothing to reveal on this desktop: every status but 0 falls back.
    environment.revealPane = [](const Url&, const std::string&) { return -1; };
    const Bundle& bundle = Bundle::main();
    environment.bundleDisplayName = bundle.infoString("CFBundleDisplayName");
    environment.bundleName = bundle.infoString("CFBundleName");
    environment.bundlePath = bundle.bundleURL().empty() ? std::string() : bundle.bundleURL().path();
    // Programs sit in <prefix>/bin, the thumbnailer file in <prefix>/share/thumbnailers.
    const std::string programs = SystemFolders::executableDirectory();
    environment.thumbnailerFolder =
        programs.empty() ? "/usr/share/thumbnailers"
                         : Url::fileURL(programs + "/../share/thumbnailers", true).standardized().path();
    return environment;
}

}  // namespace orvalis::SystemSettingsRouter
