#pragma once

#include <QUrl>

namespace quillmar::common {

struct ShellContext;

// The one way the user interface opens links outside itself. It hands the platform's launcher
// (ShellContext::launchUrl) only web pages (http and https with a host) and the file URL of an
// existing local directory (the recording directory); anything else is logged by its scheme and
// not opened, so a text from a server or a peer can never start another program.
class UrlLauncher {
  public:
    explicit UrlLauncher(const ShellContext& context) : m_context(context) {}

    // Whether `url` may be opened at all.
    static bool allowed(const QUrl& url);
    // Opens `url` when it is allowed and the window has a launcher; answers whether it did.
    bool open(const QUrl& url) const;

  private:
    const ShellContext& m_context;
};

}  // namespace quillmar::common
