/*
 * Lets the user pick peers for a plugin. The picker starts a coroutine that loads the known peers,
 * shows them in a dialog, waits for it to close and then reports the choice. Cancelling, or a
 * failure while loading or showing, still ends in a report, with an empty list if nothing was
 * chosen; only a window that closes during the load ends it silently.
 */
#include "ui/plugin/select_peers_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shell_window.h"
#include "ui/common/widgets/dialog.h"
#include "ui/models/all_peers_loader.h"
#include "ui/models/ffi.h"
#include "ui/utils/instance_registry.h"
#include "ui/utils/spawn.h"
#include "ui/utils/timer.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::plugin {
namespace {

constexpr const char* kTarget = "ui::plugin";
using quillmar::model::Peer;

QString labelOf(const Peer& peer) {
    // An alias "Office" with id "42" reads "Office  42"; without an alias the id stands alone.
    return peer.alias.isEmpty() ? peer.id : peer.alias + QStringLiteral("  ") + peer.id;
}

QCoro::Task<> pickPeers(UiInstance& instance, std::function<void(QList<Peer>)> done) {
    // The guard is made before the first suspension, since the instance is only a reference and
    // may be gone when the coroutine resumes.
    const InstanceGuard alive(instance);
    QList<Peer> peers;
    try {
        auto global = instance.component<utils::InstanceRegistry>().findShared<quillmar::model::FFI>(
            quillmar::model::kGlobalFfiTag);
        auto loader = std::make_shared<quillmar::model::AllPeersLoader>(global, utils::Timers::process());
        loader->init([](std::function<void()> change) { change(); });
        QCoro::Task<> loading = loader->getAllPeers();
        co_await loading;
        // The list is taken over before the loader is cleared.
        peers = loader->peers();
        loader->clear();
    } catch (const std::exception& e) {
        // After a failure the list stays empty and the dialog still opens, showing its "Empty"
        // label.
        VORN_ERROR(kTarget, "the peers for a plugin's selection could not be read: {}", e.what());
    }
    // The dialog manager below belongs to the window, so this test has to come before it is used.
    if (!alive) co_return;
    // Shared with the dialog's callback, which fills it on OK. After Cancel it is still empty, and
    // that is how the caller learns of a cancelled choice.
    auto chosen = std::make_shared<QList<Peer>>();
    widgets::OverlayDialogManager::Result<bool> closed = selectPeersDialog(
        common::ShellWindow::of(instance).dialogs(), std::move(peers), [chosen](QList<Peer> c) { *chosen = c; });
    try {
        co_await closed;
    } catch (const std::exception& e) {
        VORN_ERROR(kTarget, "the peer selection failed: {}", e.what());
    }
    // The window is not tested again here; the callback NativeUiHandler passes in checks its
    // lifetime itself.
    done(*chosen);
}

}  // namespace

widgets::OverlayDialogManager::Result<bool> selectPeersDialog(widgets::OverlayDialogManager& manager, QList<Peer> peers,
                                                              std::function<void(QList<Peer>)> onChosen) {
    return manager.show<bool>([peers, onChosen](widgets::DialogScope<bool>& scope) -> QWidget* {
        common::ShellContext& ctx = scope.context;
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        auto* list = new QWidget;
        list->setObjectName(QStringLiteral("selectPeersList"));
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        // Box i stands for peer i, so each peer must add exactly one box, in order. The QPointer
        // turns null if a box is destroyed, and submit then skips it.
        auto boxes = std::make_shared<std::vector<QPointer<QCheckBox>>>();
        for (const Peer& peer : peers) {
            auto* box = new QCheckBox(labelOf(peer));
            box->setObjectName(QStringLiteral("selectPeer"));
            box->setProperty("peerId", peer.id);
            rows->addWidget(box);
            boxes->push_back(box);
        }
        if (peers.isEmpty()) {
            auto* none = new QLabel(ctx.translate(QStringLiteral("Empty")));
            none->setObjectName(QStringLiteral("selectPeersEmpty"));
            rows->addWidget(none);
        }
        rows->addStretch(1);
        auto* scroll = new QScrollArea;
        scroll->setWidget(list);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // Each peer asks for 32, up to a limit: 3 peers give 3 * 32 + 8 = 104, while 8 would give
        // 264 and are held to 240. Longer lists scroll.
        scroll->setMinimumHeight(std::min(240, 32 * static_cast<int>(peers.size()) + 8));
        column->addWidget(scroll);

        auto close = scope.close;
        auto cancel = [close] { close(false); };
        auto submit = [close, boxes, peers, onChosen] {
            QList<Peer> chosen;
            for (std::size_t i = 0; i < boxes->size(); ++i)
                if ((*boxes)[i] && (*boxes)[i]->isChecked()) chosen.push_back(peers[static_cast<qsizetype>(i)]);
            // The choice is handed over before the dialog closes, because pickPeers reads it as
            // soon as the dialog's result completes.
            onChosen(chosen);
            close(true);
        };
        auto* title = new QLabel(ctx.translate(QStringLiteral("Select peers")));
        return new widgets::CustomAlertDialog(
            ctx, title, content,
            {widgets::dialogButton(ctx, QStringLiteral("Cancel"), cancel, std::nullopt, true),
             widgets::dialogButton(ctx, QStringLiteral("OK"), submit)},
            submit, cancel);
    });
}

PeerPicker selectPeersPicker() {
    return [](UiInstance& instance, std::function<void(QList<Peer>)> done) {
        // The coroutine owns the callback from here on, and the picker returns without waiting for
        // the user.
        utils::spawn(pickPeers(instance, std::move(done)), "select peers for a plugin");
    };
}

}  // namespace quillmar::plugin
