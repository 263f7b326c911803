/*
 * Stands in for a real window in session model tests. Dialogs, toasts and window commands become
 * entries in one ordered request list, while plain queries such as size, screens or translation
 * are answered from members the test set, without an entry. Callbacks that come with a request are
 * moved into its entry and are not run here, so a test presses a button by calling the stored
 * function. Questions about files and names take scripted answers first; a file question without
 * one leaves its coroutine suspended until the test answers.
 */
#include "tests/ui/models/support/recording_window.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <stdexcept>

#include "libs/async/future.h"
#include "ui/common/common_utils.h"
#include "ui/utils/timer.h"

namespace quillmar::testing {

// Keeps nothing but a reference to the window, so shells given to several session objects write to
// the same list and draw on the same answers. The window must outlive every shell it made.
class RecordingWindow::Shell final : public model::SessionShell {
  public:
    explicit Shell(RecordingWindow& window) : m_window(window) {}

    // The text arguments go through record, the rest is filled in on the entry it returns. No
    // other member sets hasCancel, so it stays empty in requests of other kinds.
    void msgBox(const MsgBox& box) override {
        Request& r = record("msgBox", box.sessionId, {box.type, box.title, box.text, box.link});
        r.hasCancel = box.hasCancel;
        r.reconnectTimeout = box.reconnectTimeout;
        r.reconnect = box.reconnect;
    }
    void enterPasswordDialog(const QUuid& sessionId) override { record("enterPasswordDialog", sessionId); }
    void enterUserLoginDialog(const QUuid& sessionId) override { record("enterUserLoginDialog", sessionId); }
    void enterUserLoginAndPasswordDialog(const QUuid& sessionId) override {
        record("enterUserLoginAndPasswordDialog", sessionId);
    }
    void enter2FaDialog(const QUuid& sessionId) override { record("enter2FaDialog", sessionId); }
    void wrongPasswordDialog(const QUuid& sessionId, const QString& type, const QString& title,
                             const QString& text) override {
        record("wrongPasswordDialog", sessionId, {type, title, text});
    }
    void showWindowsSessionsDialog(const QString& title, const QString& text, const QUuid& sessionId,
                                   const QString& sessionsJson) override {
        record("showWindowsSessionsDialog", sessionId, {title, text, sessionsJson});
    }
    // The call brings no session id, so the entry carries a null QUuid and a test can't tell by it
    // which session asked.
    void showWaitAcceptDialog(const QString& type, const QString& title, const QString& text) override {
        record("showWaitAcceptDialog", {}, {type, title, text});
    }
    void showOnBlockDialog(const QUuid& sessionId, const QString& type, const QString& title,
                           const QString& text) override {
        record("showOnBlockDialog", sessionId, {type, title, text});
    }
    void showWaitUacDialog(const QUuid& sessionId, const QString& type) override {
        record("showWaitUacDialog", sessionId, {type});
    }
    void showElevationError(const QUuid& sessionId, const QString& type, const QString& title,
                            const QString& text) override {
        record("showElevationError", sessionId, {type, title, text});
    }
    // Nothing is decided here: the test later calls reconnectWith with true or false, as often as
    // it needs, and the session object reacts as to a pressed button.
    void showRelayHintDialog(const QUuid& sessionId, const QString& type, const QString& title, const QString& text,
                             std::function<void(bool forceRelay)> reconnect) override {
        record("showRelayHintDialog", sessionId, {type, title, text}).reconnectWith = std::move(reconnect);
    }
    void showWaitingForImageDialog(const QUuid& sessionId, const QString& type, const QString& title,
                                   const QString& text) override {
        record("showWaitingForImageDialog", sessionId, {type, title, text});
    }
    void showScreenshotDialog(const QString& type, const QString& title, ScreenshotActions actions) override {
        record("showScreenshotDialog", {}, {type, title}).screenshot = std::move(actions);
    }
    void showPrinterRequestDialog(std::function<void(const QString& printerName)> respond) override {
        record("showPrinterRequestDialog", {}).respond = std::move(respond);
    }
    void showRequestElevationDialog(const QUuid& sessionId) override {
        record("showRequestElevationDialog", sessionId);
    }
    // A missing password gives an empty args list, while an empty password gives a list with one
    // empty string, so a test can tell the two apart.
    void showSetOSPassword(const QUuid& sessionId, bool login, std::optional<QString> osPassword,
                           std::function<void()> onClose) override {
        Request& r = record("showSetOSPassword", sessionId, osPassword ? QStringList{*osPassword} : QStringList{});
        r.login = login;
        r.onClose = std::move(onClose);
    }
    void showSetOSAccount(const QUuid& sessionId) override { record("showSetOSAccount", sessionId); }
    void showAuditDialog(const QUuid& sessionId, const QString& note,
                         std::function<void(const QString&)> storeNote) override {
        record("showAuditDialog", sessionId, {note}).storeNote = std::move(storeNote);
    }
    void showRestartRemoteDevice(const QString& username, const QString& hostname, const QString& id,
                                 const QUuid& sessionId) override {
        record("showRestartRemoteDevice", sessionId, {username, hostname, id});
    }
    void showConfirmSwitchSidesDialog(const QUuid& sessionId, const QString& id) override {
        record("showConfirmSwitchSidesDialog", sessionId, {id});
    }
    // The last argument is not kept; only the peer version reaches the entry.
    void customImageQualityDialog(const QUuid& sessionId, const QString& peerVersion, std::optional<bool>) override {
        record("customImageQualityDialog", sessionId, {peerVersion});
    }
    // The peer id is in args for a quick comparison, and the full request is copied into the
    // connect field.
    void connect(const Connect& request) override { record("connect", {}, {request.id}).connect = request; }
    // The tag is the box's place among the requests: "loading-<n>".
    QString showLoading(const QString& text, std::function<void()> onCancel) override {
        // The size is read after the entry was added, so a first request gets "loading-1" and a
        // box asked after two others gets "loading-3". Numbering starts over once the test clears
        // the list, so a tag can then repeat.
        record("showLoading", {}, {text}).onCancel = std::move(onCancel);
        return QStringLiteral("loading-%1").arg(m_window.requests.size());
    }
    // The question is taken by value and so lives in the coroutine's frame for as long as the
    // answer is awaited. The flag stored with the request is whether the two files are identical.
    QCoro::Task<FileAnswer> askOverwrite(OverwriteQuestion question) override {
        // Recorded before the wait: a call with temporaries inside `co_await` is not safe on GCC 12.
        async::Future<FileAnswer> answer = fileQuestion(
            record("askOverwrite", QUuid(), QStringList{question.title, question.path}), question.identical);
        co_return co_await answer;
    }
    // Works as askOverwrite does, but the stored flag says whether the box offers an answer for
    // all conflicts.
    QCoro::Task<FileAnswer> askRemove(RemoveQuestion question) override {
        async::Future<FileAnswer> answer =
            fileQuestion(record("askRemove", QUuid(), QStringList{question.title, question.text}), question.withForAll);
        co_return co_await answer;
    }
    // Plays the scripted texts against the question's own check until one closes it. With "a/b"
    // refused and then "ab" accepted, nameErrors holds one error and the result is "ab"; texts
    // behind the accepted one stay queued for the next name question.
    QCoro::Task<std::optional<QString>> askName(NameQuestion question) override {
        // This reference is used across calls of the check, which may record further requests.
        // Adding to the end of a deque leaves references to its elements valid; clearing the list
        // would not.
        Request& r = record("askName", QUuid(), QStringList{question.title, question.label, question.name});
        while (!m_window.nameSubmissions.empty()) {
            const QString text = m_window.nameSubmissions.front();
            m_window.nameSubmissions.pop_front();
            const NameCheck check = question.check(text);
            if (check.close) co_return text;
            r.nameErrors.append(check.error);
        }
        co_return std::nullopt;
    }
    void dismissAll() override { record("dismissAll", {}); }
    void dismissByTag(const QString& tag) override { record("dismissByTag", {}, {tag}); }
    void showToast(const QString& text, int durationMs, bool isError) override {
        Request& r = record("showToast", {}, {text});
        r.durationMs = durationMs;
        r.isError = isError;
    }
    void showLoadingToast(int durationMs) override { record("showLoadingToast", {}).durationMs = durationMs; }
    // Answers at once, without a coroutine. Until the test sets savePath the result is empty.
    std::optional<QString> askSaveFile(const QString& title, const QString& fileName, const QString& filter) override {
        record("askSaveFile", {}, {title, fileName, filter});
        return m_window.savePath;
    }
    // No peer id is recorded as an empty args list, not as an empty string.
    void closeConnection(const std::optional<QString>& peerId) override {
        record("closeConnection", {}, peerId ? QStringList{*peerId} : QStringList{});
    }
    void closeAllWindows() override { record("closeAllWindows", {}); }
    void bringToFront() override { record("bringToFront", {}); }
    void bringWindowToFront(int windowId) override { record("bringWindowToFront", {}).display = windowId; }
    QCoro::Task<bool> isMinimized() override {
        record("isMinimized", {});
        co_return m_window.minimized;
    }
    void minimizeWindow() override { record("minimizeWindow", {}); }
    void closeWindow() override { record("closeWindow", {}); }
    // A QCoro task begins to run when it is called, so the entry is there even before the caller
    // awaits the result. The same holds for the other coroutines here that record first.
    QCoro::Task<> showCmWindow() override {
        record("showCmWindow", {});
        co_return;
    }
    QCoro::Task<> hideCmWindow() override {
        record("hideCmWindow", {});
        co_return;
    }
    // The size has no field of its own: 300 by 400 is stored as a rectangle at the origin with
    // that width and height.
    QCoro::Task<> showAtTopRight(QSizeF size) override {
        record("showAtTopRight", {}).screen = QRectF(QPointF(), size);
        co_return;
    }
    void terminate() override { record("terminate", {}); }
    desktop::DesktopTabController* tabController() override { return m_window.tabs; }
    bool handleUriLink(const QString& url) override {
        record("handleUriLink", {}, {url});
        return m_window.takesLinks;
    }
    // A copy: QCoro's co_return moves from an lvalue that is not const.
    QCoro::Task<QList<QRectF>> screenRects() override { co_return QList<QRectF>(m_window.screens); }
    QCoro::Task<> moveToScreenAndSetFullscreen(QRectF screen) override {
        record("moveToScreenAndSetFullscreen", {}).screen = screen;
        co_return;
    }
    void openMonitorInNewTabOrWindow(int display, const QString& peerId, const model::PeerInfo&,
                                     std::optional<QRectF> screenRect) override {
        Request& r = record("openMonitorInNewTabOrWindow", {}, {peerId});
        r.display = display;
        r.screen = screenRect;
    }
    QSizeF windowSize() override { return m_window.size; }
    double devicePixelRatio() override { return m_window.devicePixelRatio; }
    std::optional<QRectF> windowFrame() override { return m_window.frame; }
    QCoro::Task<QStringList> otherRemoteWindowCoords() override {
        // On a later turn, as the main window answers.
        async::Promise<void> turn;
        // The queued call runs only when the application's event loop next handles events, so the
        // caller is really suspended here. A test has to let events run before the answer arrives.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [turn]() mutable { turn.resolve(); }, Qt::QueuedConnection);
        co_await turn.future();
        // Looked at after the wait, so a test may still set or clear the answer between the call
        // and the next turn. The exception is kept in the task and reaches the caller where it
        // awaits.
        if (!m_window.otherRemoteWindows) throw std::runtime_error("remote_window_coords: no answer");
        co_return QStringList(*m_window.otherRemoteWindows);
    }
    // Texts come back unchanged, so the recorded args hold exactly what the models passed.
    QString translate(const QString& text) override { return text; }
    // These are the timers of the process, not of this window, so all shells share them.
    utils::Timers& timers() override { return utils::Timers::process(); }
    common::DesktopType desktopType() override { return m_window.desktopType; }
    state_model::StateGlobal& stateGlobal() override { return m_window.state; }
    qint64 versionCmp(const QString& left, const QString& right) override {
        return common::versionCmp(m_window.core, left, right);
    }
    QString getInputSource(bool force) override { return m_window.state.getInputSource(m_window.core, force); }
    bool isInputSourceUi() override { return common::isInputSourceUi(m_window.state, m_window.core); }

  private:
    // Chooses between a scripted answer and one given later. It has to be handed the entry just
    // recorded, since both the flag and the answering function are stored there.
    async::Future<FileAnswer> fileQuestion(Request& request, bool flag) {
        request.flag = flag;
        // A scripted answer is used up by the question that takes it. The request's answerFile
        // then stays empty, which tells a test that this question needs no answer from it.
        if (!m_window.fileAnswers.empty()) {
            FileAnswer answer = m_window.fileAnswers.front();
            m_window.fileAnswers.pop_front();
            return async::ready(answer);
        }
        async::Promise<FileAnswer> promise;
        // The lambda's copy of the promise resolves the future returned below, so the entry keeps
        // the question answerable after this function has ended.
        request.answerFile = [promise](FileAnswer answer) mutable { promise.resolve(answer); };
        return promise.future();
    }
    // Returns the new entry so that callers can add what doesn't fit in args. The reference
    // survives later requests, but not a clear of the list.
    Request& record(std::string kind, const QUuid& sessionId, QStringList args = {}) {
        m_window.requests.push_back(Request{.kind = std::move(kind), .sessionId = sessionId, .args = std::move(args)});
        return m_window.requests.back();
    }

    RecordingWindow& m_window;
};

// The shell passes this core to the window state when asked for the input source, so the core has
// a source named before the first shell exists.
RecordingWindow::RecordingWindow() { core.inputSource = QStringLiteral("Input source 1"); }

// There is nothing to attach: session objects reach this window only through the shells from
// shellFor.
void RecordingWindow::open(UiInstance&) {}

// Each call makes a new shell that the caller owns; what it records stays with the window when the
// shell is gone.
std::unique_ptr<model::SessionShell> RecordingWindow::shellFor(UiInstance&) { return std::make_unique<Shell>(*this); }

// Repeated kinds are kept, so a test can compare both the order and the number of requests.
std::vector<std::string> RecordingWindow::kinds() const {
    std::vector<std::string> out;
    for (const Request& request : requests) out.push_back(request.kind);
    return out;
}

// Searches from the newest entry back: after two toasts the second is found. The pointer stays
// usable while more requests are recorded, but not after the list is cleared.
const RecordingWindow::Request* RecordingWindow::last(const std::string& kind) const {
    for (auto it = requests.rbegin(); it != requests.rend(); ++it)
        if (it->kind == kind) return &*it;
    return nullptr;
}

}  // namespace quillmar::testing
