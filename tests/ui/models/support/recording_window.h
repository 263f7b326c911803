#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/ui/support/fake_shell_core.h"
#include "ui/models/session_shell.h"
#include "ui/models/state_model.h"

namespace quillmar {
class UiInstance;
}

namespace quillmar::desktop {
class DesktopTabController;
}

namespace quillmar::testing {

// The start object of a remote-desktop window of peer "123".
inline const QString kRemoteWindowStart = QStringLiteral(R"({"type":1,"id":"123"})");

// Where the session objects of a session test live: the recording window below, or the App's
// real window (tests/ui/support/session_window_fixture.h).
class TestWindow {
  public:
    virtual ~TestWindow() = default;
    // The instance is made and its bridge started: the window attaches itself.
    virtual void open(UiInstance& instance) = 0;
    // The shell the window gives a session object it makes.
    virtual std::unique_ptr<model::SessionShell> shellFor(UiInstance& instance) = 0;
    // The test ends, its instance is gone: the window lets go of what it still shows while the
    // test's core, host and timers are there.
    virtual void close() {}
};

// The window of a session model test: it records every request of its session objects, in order,
// and answers from what the test set. A test presses a box's buttons by calling the actions the
// request carries.
class RecordingWindow final : public TestWindow {
  public:
    struct Request {
        // The member of SessionShell asked: "msgBox", "enterPasswordDialog", "showToast" ...
        std::string kind;
        QUuid sessionId{};
        // The texts the member was given, in their order (a message box: type, title, text, link;
        // a toast: its text; a dismissal: the tag; a file question: title, name, filter).
        QStringList args{};
        std::optional<bool> hasCancel{};
        std::optional<int> reconnectTimeout{};
        int durationMs = 0;
        bool isError = false;
        std::optional<int> display{};
        std::optional<QRectF> screen{};
        // What its buttons do: a message box's Reconnect, the relay hint's "Connect via relay"
        // (true) and Retry (false), the screenshot's three, the print job's OK, a loading box's
        // Cancel.
        std::function<void()> reconnect{};
        std::function<void(bool forceRelay)> reconnectWith{};
        model::SessionShell::ScreenshotActions screenshot{};
        std::function<void(const QString& printerName)> respond{};
        std::function<void()> onCancel{};
        // The OS-password dialog's typing flag and its close callback, the note dialog's storing
        // of the note, a new session's request.
        std::optional<bool> login{};
        std::function<void()> onClose{};
        std::function<void(const QString&)> storeNote{};
        std::optional<model::SessionShell::Connect> connect{};
        // The window a bringWindowToFront named is in `display`; the size showAtTopRight gave is
        // `screen`'s.
        // A file question: its flag ("identical" of an overwrite, the box for all conflicts of a
        // removal), its answer when the test gives it (none was scripted), the errors a name
        // question showed for the texts submitted, in order.
        bool flag = false;
        std::function<void(model::SessionShell::FileAnswer)> answerFile{};
        QStringList nameErrors{};
    };

    RecordingWindow();

    void open(UiInstance& instance) override;
    std::unique_ptr<model::SessionShell> shellFor(UiInstance& instance) override;

    // Kept in a deque: a request found stays valid while the actions it runs record more.
    std::deque<Request> requests;
    // The kinds of the requests since the last `clear`, in order.
    std::vector<std::string> kinds() const;
    // The last request of a kind; null without one.
    const Request* last(const std::string& kind) const;
    void clear() { requests.clear(); }

    // Answers.
    common::DesktopType desktopType = common::DesktopType::remote;
    QSizeF size{1280, 800};
    double devicePixelRatio = 1.0;
    std::optional<QRectF> frame;
    // The main window's answer about the other remote windows, on a later turn; none fails, as a
    // main window that does not answer.
    std::optional<QStringList> otherRemoteWindows;
    QList<QRectF> screens;
    bool takesLinks = false;
    std::optional<QString> savePath;
    // The answers of the overwrite and remove questions, taken from the front as they are asked;
    // a question asked when none is left waits for its request's `answerFile`.
    std::deque<model::SessionShell::FileAnswer> fileAnswers;
    // The texts submitted in turn to a name question; one that the question accepts closes it
    // with that text, and when they run out the question is cancelled.
    std::deque<QString> nameSubmissions;
    // Whether the window is minimised, and its tabs (none: a window without tabs).
    bool minimized = false;
    desktop::DesktopTabController* tabs = nullptr;
    // The shell core's answers (input source, versions) and the window's state.
    FakeShellCore core;
    state_model::StateGlobal state;

  private:
    class Shell;
};

}  // namespace quillmar::testing
