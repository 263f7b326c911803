// Feeds any bytes to the link reader as the main window reads links and start commands: as a
// link text, as the first of its start arguments, and split at NUL bytes into a command list.
// Invariants: a command list made from a link reads back into the same session, and a session
// always names a peer.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ui/common/links/uri_link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillmar::common::links;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (auto link = parseUriLink(text)) {
        if (auto args = urlLinkToCmdArgs(*link)) {
            const LinkAction fromLink = linkAction({.uri = link}, "quillmar://");
            const LinkAction fromArgs = linkAction({.cmdArgs = args}, "\x01");
            if (!args->empty() && fromLink != fromArgs) std::abort();
            if (args->empty() && fromLink.kind != LinkAction::Kind::windowOnTop) std::abort();
        }
    }

    std::vector<std::string> args;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\0') {
            args.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    const LinkAction action = linkAction({.cmdArgs = args}, "quillmar://");
    if (action.kind == LinkAction::Kind::openSession && action.command.id.empty()) std::abort();
    return 0;
}
