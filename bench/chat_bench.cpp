// One message received into a conversation of 10,000 and the chat panel repainted offscreen,
// beside a bare list view over a standard item model of the same texts that gets one row more
// and is repainted the same way. The session runs over the stand-in core with one connected
// peer; the message takes the chat model's whole way in (its placing, the window's questions,
// the notification the panel follows).
#include <QApplication>
#include <QCoreApplication>
#include <QListView>
#include <QStandardItemModel>

#include <benchmark/benchmark.h>

#include <stdexcept>

#include "bench/compare.h"
#include "bench/session_bench_support.h"
#include "tests/ui/support/run_task.h"
#include "ui/common/widgets/chat_page.h"
#include "ui/models/chat_model.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/peer_info.h"

namespace {

using namespace quillmar;

constexpr int kMessages = 10000;
constexpr const char* kPeer = "2024";
// The floating chat window's body.
constexpr int kWidth = 250;
constexpr int kHeight = 312;

QString textOf(int i) { return QStringLiteral("Message %1 of the conversation, long enough to wrap once").arg(i); }

void drain() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

struct Window : bench::SessionWindow {
    Window() : SessionWindow(QString::fromLatin1(kPeer), 1280, 800) {
        start();
        for (int i = 0; i < 100000 && !ffi->ffiModel->pi->isSet.value(); ++i) drain();
        if (!ffi->ffiModel->pi->isSet.value()) throw std::runtime_error("the peer never described itself");
    }
};

void BM_ReceiveIntoALongConversationVsBareListView(benchmark::State& state) {
    bench::PeerCore core(R"({"peers": {"2024": {"displays": [{"width": 640, "height": 360}]}}})");
    Window window;
    model::ChatModel& chat = *window.ffi->chatModel;
    const model::MessageKey key{.peerId = QString::fromLatin1(kPeer), .connId = model::ChatModel::clientModeID()};
    chat.changeCurrentKey(key);
    const model::ChatUser peer{.id = QString::fromLatin1(kPeer), .name = QStringLiteral("peer")};
    const QDateTime at = QDateTime::currentDateTime();
    for (int i = 0; i < kMessages; ++i)
        chat.insertMessage(key, {.text = textOf(i), .user = i % 2 ? chat.me : peer, .createdAt = at});
    chat.notifyListeners();
    auto* page = new widgets::ChatPage(*window.instance, chat, std::nullopt, &window.root);
    page->setGeometry(0, 0, kWidth, kHeight);
    window.root.show();
    page->repaint();
    drain();

    QWidget bareRoot;
    bareRoot.resize(kWidth, kHeight);
    QStandardItemModel items;
    for (int i = 0; i < kMessages; ++i) items.appendRow(new QStandardItem(textOf(i)));
    auto* bare = new QListView(&bareRoot);
    bare->setModel(&items);
    bare->setGeometry(0, 0, kWidth, kHeight);
    bareRoot.show();
    bare->repaint();
    drain();

    const QString incoming = QStringLiteral("One more message of the peer");
    bench::compare(
        state,
        [&] {
            quillmar::testing::runTask(chat.receive(model::ChatModel::clientModeID(), incoming));
            page->repaint();
        },
        [&] {
            items.appendRow(new QStandardItem(incoming));
            bare->scrollToBottom();
            drain();
            bare->repaint();
        });
    if (page->rows()->rowCount() <= kMessages) state.SkipWithError("the panel did not show the messages received");
    delete page;
}

BENCHMARK(BM_ReceiveIntoALongConversationVsBareListView)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return quillmar::bench::runWidgetBenchmarks(argc, argv); }
