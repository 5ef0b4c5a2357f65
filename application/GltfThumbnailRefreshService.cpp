/*
 * Runs the refresh commands one by one on the background executor and reports a single Status:
 * empty on success, otherwise the first failure. commands() builds its table once from the running
 * program's folder. runCommand turns a launch error or a failing exit into an error whose message
 * names the tool and its arguments and ends with a trimmed excerpt of its standard error.
 */
#include "application/GltfThumbnailRefreshService.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/SystemFolders.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/TextTrim.h"
#include "platform/foundation/Url.h"

namespace orvalis::GltfThumbnailRefreshService {
namespace {

// Joins with single spaces: {"-a", "b"} gives "-a b", and an empty list gives an empty text.
std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += ' ';
        text += parts[i];
    }
    return text;
}

}  // namespace

const std::vector<Command>& commands() {
    // As a function-local static, the table and the folder it reads are built only on the first
    // call.
    static const std::vector<Command> table = [] {
        const std::string folder = SystemFolders::executableDirectory();
        return std::vector<Command>{{folder + "/" + kCacheCleanerProgram, {}}};
    }();
    return table;
}

void refreshThumbnailCache(std::function<void(Status)> completion) {
    dispatch::backgroundExecutor().async([completion = std::move(completion)] {
        for (const Command& command : commands()) {
            // The loop stops at the first failing command, so later commands never run.
            if (Status ran = runCommand(command.executable, command.arguments); !ran) {
                completion(std::move(ran));
                return;
            }
        }
        completion(Status{});
    });
}

Status runCommand(const std::string& executable, const std::vector<std::string>& arguments) {
    Result<ProcessOutcome> outcome = runProcess(executable, arguments);
    if (!outcome) return fail(std::move(outcome.error()));
    if (outcome->succeeded()) return {};

    const std::string_view captured = outcome->standardError;
    // At most kStandardErrorExcerptLimit bytes are taken before decoding and trimming.
    const std::string excerpt = utf8Lossy(captured.substr(0, kStandardErrorExcerptLimit));
    const std::string name = Url::fileURL(executable).lastPathComponent();
    std::string message = "Thumbnail refresh failed at " + name + " " + joined(arguments) + ".\n";
    message += TextTrim::trimmed(excerpt);
    return fail(kErrorDomain, outcome->status, std::move(message));
}

}  // namespace orvalis::GltfThumbnailRefreshService
