#pragma once

#include <QLocalServer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "host/api/host_services.h"

namespace quillmar::host {

// The links of the application: the one it was opened with (the first start argument that
// holds "://"), and links that a later start of `quillmar <link>` hands over while this process
// runs. Those arrive on a local socket of this user (in the runtime directory, reachable only by
// the user), one link per connection, at most kMaxLinkBytes, and go to every listener.
//
// Links pass only between processes of one user: both ends ask the kernel who is at the other
// end (SO_PEERCRED). The server closes the connection of another user's process without reading
// it, and a start never sends its link to a server that another user runs.
class LinkListenerImpl : public host_api::LinkListener {
  public:
    static constexpr int kMaxLinkBytes = 8192;

    explicit LinkListenerImpl(const QStringList& arguments);
    ~LinkListenerImpl() override;

    QString initialLink() const override { return m_initialLink; }
    host_api::Subscription listen(std::function<void(const QString& link)> onLink) override;

    // Starts taking links on `socketPath`; false when another process already does.
    bool serve(const QString& socketPath);
    // Hands a link to every listener.
    void deliver(const QString& link);

    // The socket path of this user's running main process: in the runtime directory
    // (XDG_RUNTIME_DIR) when that is a directory of this user that only this user can enter;
    // "" otherwise (no directory shared with other users stands in for it).
    static QString defaultSocketPath();
    // The process at the other end of the connected local socket `fd` runs as this process's
    // user; false when it does not or the kernel cannot tell.
    static bool peerIsOwnUser(int fd);
    // The first argument that is a link, or "".
    static QString linkIn(const QStringList& arguments);
    // Whether a start with these arguments opens the main window, the one process that takes
    // links: not the connection manager ("--cm"), the install page or a session window.
    static bool isMainWindowStart(const QStringList& arguments);
    // Sends `link` to the process serving `socketPath`; false when none answers. (An empty link
    // only probes: the server ignores it.)
    static bool handOver(const QString& socketPath, const QString& link);

  private:
    struct Listener {
        std::function<void(const QString&)> onLink;
    };

    QString m_initialLink;
    std::unique_ptr<QLocalServer> m_server;
    std::vector<std::weak_ptr<Listener>> m_listeners;
};

}  // namespace quillmar::host
