#pragma once

#include <QImage>
#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "platform/input/pointer_event.h"
#include "ui/models/change_notifier.h"
#include "ui/utils/observable.h"

class QPainter;

namespace quillmar {
class UiInstance;
}

namespace quillmar::model {
class FFI;
}

namespace quillmar::widgets {
class RawKeyFocusScope;
}

namespace quillmar::testing {

// A session page for tests, until the session windows have theirs: it does what a remote
// page does with its session object, in the same order (create it with the tab's session ID,
// register it, add its first-image callback, start it, bind its dispatcher to the window's
// global events; on close close it and let go), paints the image at the canvas offset and
// scale (or the texture of the display in view), and answers "get_cached_session_data". Its
// input is wired as a session page's: a key focus scope around the body, and the image in a
// touch region around a pointer region whose enter and exit are the page's, a press taking the
// keyboard focus first; the pointer leaving the image or the page going away tells the session,
// and the page going away (a tab closed or handed over) releases what the session holds down.
class TestSessionView : public QWidget {
  public:
    // `start` is the session window's start JSON ("id", "password", "session_id",
    // "tab_window_id", "display", "displays" ...).
    TestSessionView(UiInstance& instance, QJsonObject start, QWidget* parent);
    ~TestSessionView() override;

    const QString& peerId() const { return m_peerId; }
    model::FFI& ffi() { return *m_ffi; }
    // The registry tag of the session object: made from the peer ID.
    static QString tag(const QString& peerId);

    // The cached data of the session (the window method "get_cached_session_data"); with
    // `close` the tab closes afterwards without closing the core's session.
    QString cachedSessionData(bool close);
    // Closes the tab: the session object's close (with `closeSession`) and its textures.
    QCoro::Task<> closeTab(bool closeSession);
    // What the view shows and knows, for tests: frames installed, image size, and from a grab of
    // the painted image (texture or picture) the colour at the picture's centre and the frame
    // counter drawn in its top row, each where the canvas maps it; texture mode, current display
    // and number of displays, the session's dialogs, whether the pointer is over the image and
    // whether the page has the keyboard focus.
    QJsonObject state();

    // The page's focus node.
    widgets::RawKeyFocusScope* focusScope() const { return m_focusScope; }
    bool pointerInside() const { return m_pointerInside; }

    // Paints the picture at the canvas offset and scale.
    void paintPicture(QPainter& painter, const QRect& area) const;

  private:
    QImage picture() const;
    // The painted pixel where the canvas shows a pixel of the picture; none outside the image.
    std::optional<QRgb> paintedAt(const QImage& painted, QPoint picturePoint) const;
    std::optional<uint32_t> paintedFrame(const QImage& painted) const;
    void watchTextures();
    QWidget* buildBody(bool isCamera);
    void enterView(const platform::input::PointerEventData& event);
    void leaveView(const platform::input::PointerEventData& event);
    void requestFocus();

    UiInstance& m_instance;
    QString m_peerId;
    std::shared_ptr<model::FFI> m_ffi;
    std::vector<model::ChangeNotifier::Subscription> m_subscriptions;
    std::vector<utils::Observable<int64_t>::Subscription> m_textureSubscriptions;
    utils::Observable<int>::Subscription m_currentDisplay;
    widgets::RawKeyFocusScope* m_focusScope = nullptr;
    QWidget* m_image = nullptr;
    int m_firstImages = 0;
    bool m_closed = false;
    bool m_pointerInside = false;
    bool m_focused = false;
};

}  // namespace quillmar::testing
