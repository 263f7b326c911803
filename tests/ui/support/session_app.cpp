// The App for tests of sessions (libApp.so of a test installation): the App's own entry, and in
// every remote-desktop or camera window a TestSessionView per session over the window, since the
// session pages come later; a session window answers the window methods for its views.

#include <QJsonDocument>
#include <QJsonObject>
#include <QVBoxLayout>

#include "host/api/app_entry.h"
#include "tests/ui/support/test_session_view.h"
#include "ui/common/shell_window.h"
#include "ui/common/window_root.h"
#include "ui/desktop/screen/desktop_screens.h"
#include "ui/generated_bridge/symbol.h"
#include "ui/main/app_entry.h"
#include "ui/models/canvas_model.h"
#include "ui/models/ffi.h"
#include "ui/models/native_model/platform_ffi.h"
#include "ui/models/platform_model/platform_info.h"
#include "ui/utils/spawn.h"
#include "ui/utils/timer.h"
#include "ui/utils/ui_instance.h"

// Keeps the entry points findable by name in the shared library even when symbols are hidden by
// default.
#define QUILLMAR_APP_EXPORT __attribute__((visibility("default")))

namespace {

using namespace quillmar;
using testing::TestSessionView;

// The static object lasts until the process ends, so instances can go on using the reference.
const platform_model::PlatformInfo& processPlatform() {
    static const platform_model::SystemPlatformInfo platform;
    return platform;
}

// Accepts JSON text as well as an object. Unreadable text or a value of another type gives an
// empty object, whose keys then read as their defaults.
QJsonObject objectOf(const QJsonValue& value) {
    return value.isString() ? QJsonDocument::fromJson(value.toString().toUtf8()).object() : value.toObject();
}

// Null when the instance has no root widget or no view shows this peer; with two views of one peer
// the first found wins.
TestSessionView* viewOf(UiInstance& instance, const QString& peerId) {
    QWidget* root = common::rootWidget(instance);
    if (!root) return nullptr;
    for (auto* view : root->findChildren<TestSessionView*>(QStringLiteral("testSessionView")))
        if (view->peerId() == peerId) return view;
    return nullptr;
}

// Keeps a view over the window's canvas area (inside the border, below the tab bar, where the
// canvas model puts the image and maps the pointer), below the window's overlays.
class FillWindow : public QObject {
  public:
    // The view is the parent, so the filter is deleted with it and `m_view` does not outlive its
    // target. The first placement is done here because no resize need follow.
    FillWindow(TestSessionView* view, QWidget* root) : QObject(view), m_view(view) {
        root->installEventFilter(this);
        place(root->rect());
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) place(static_cast<QWidget*>(watched)->rect());
        // False lets the root widget handle its own resize as usual.
        return false;
    }

  private:
    void place(const QRect& window) {
        // The edges are read at each placement, so a change of them takes effect at the next
        // resize. With a window of 800 x 600 and edges of 1 left, 29 top, 1 right and 1 bottom,
        // the view lies at (1, 29) and measures 798 x 570. Fractions are cut off.
        const model::CanvasModel& canvas = *m_view->ffi().canvasModel;
        m_view->setGeometry(window.adjusted(int(canvas.leftToEdge()), int(canvas.topToEdge()),
                                            -int(canvas.rightToEdge()), -int(canvas.bottomToEdge())));
    }

    TestSessionView* m_view;
};

void addView(UiInstance& instance, const QJsonObject& start) {
    QWidget* root = common::rootWidget(instance);
    if (!root) return;
    auto* view = new TestSessionView(instance, start, root);
    // Not leaked: the view owns it as its QObject parent.
    new FillWindow(view, root);
    view->show();
    common::ShellContext& context = common::ShellWindow::of(instance).context();
    // The new view is the root's youngest child and would cover the overlays. Raising them in this
    // order leaves the toast layer on top.
    for (QWidget* overlay : {context.navigatorOverlay.data(), context.toastLayer.data()})
        if (overlay) overlay->raise();
}

// The arguments are taken by value so that they live in the coroutine's frame while it is
// suspended.
QCoro::Task<QJsonValue> sessionWindowMethod(UiInstance* instance, QString method, QJsonValue arguments) {
    const QJsonObject map = objectOf(arguments);
    // Handled before the lookup below, since the session to add need not have a view yet.
    if (method == QLatin1String("new_remote_desktop") || method == QLatin1String("new_view_camera")) {
        addView(*instance, map);
        co_return QJsonValue();
    }
    TestSessionView* view = viewOf(*instance, map.value(QStringLiteral("id")).toString());
    // An unknown peer gets the same null answer as an unknown method.
    if (!view) co_return QJsonValue();
    if (method == QLatin1String("get_cached_session_data"))
        co_return view->cachedSessionData(map.value(QStringLiteral("close")).toBool());
    if (method == QLatin1String("test_state")) co_return view->state();
    if (method == QLatin1String("test_close")) {
        // A missing "closeSession" counts as true. The view is not touched after the await, so
        // closing may delete it.
        co_await view->closeTab(map.value(QStringLiteral("closeSession")).toBool(true));
        co_return true;
    }
    co_return QJsonValue();
}

QCoro::Task<> attachWhenStarted(UiInstance* instance, QJsonObject start) {
    // The window can go while this coroutine waits, so the guard is tested first in each round,
    // before anything reads the instance.
    const InstanceGuard alive(*instance);
    while (alive && !(native_model::PlatformFFI::of(*instance).hasBridge() && model::findGlobalFFI(*instance) &&
                      instance->host().windows().isVisible(instance->windowId())))
        co_await utils::delay(5);
    if (!alive) co_return;
    addView(*instance, start);
    // The first session comes from the start arguments; later ones arrive through this handler,
    // which is set only once that view exists.
    instance->host().windows().setMethodHandler(
        instance->windowId(), [instance](host_api::WindowId, QString method, QJsonValue args) {
            return sessionWindowMethod(instance, std::move(method), std::move(args));
        });
}

}  // namespace

extern "C" QUILLMAR_APP_EXPORT UiInstance* quillmar_app_create_instance(host_api::HostServices* host, int64_t windowId,
                                                                        QWidget* root) {
    auto* instance = new UiInstance(UiInstance::Environment{host, bridge::processSymbols()}, windowId);
    // The platform is attached before the root widget. The caller gets the instance and gives it
    // back to quillmar_app_destroy_instance, which deletes it.
    native_model::PlatformFFI::attach(*instance, processPlatform());
    instance->attachTo(root);
    return instance;
}

extern "C" QUILLMAR_APP_EXPORT void quillmar_app_run(UiInstance* instance, const QStringList* arguments) {
    // Added before the App runs, so that start-up already finds the component.
    instance->addComponent<desktop::ExternalSessionViews>(*instance);
    app::run(*instance, *arguments);
    // value() gives an empty string past the end of the list, so short argument lists need no
    // check.
    if (arguments->value(0) != QLatin1String("multi_window")) return;
    const QJsonObject start = QJsonDocument::fromJson(arguments->value(2).toUtf8()).object();
    const int type = start.value(QStringLiteral("type")).toInt();
    // A missing or unreadable "type" reads as 0 and gets no view.
    if (type != 1 && type != 3) return;
    // The page comes once the window's start-up (its bridge, its global session object, its
    // screen) is done.
    utils::spawn(attachWhenStarted(instance, start), "test session view");
}

extern "C" QUILLMAR_APP_EXPORT void quillmar_app_shutdown_instance(UiInstance* instance) {
    // Ends the instance's work but does not free it; null is accepted.
    if (instance) instance->shutdown();
}

extern "C" QUILLMAR_APP_EXPORT void quillmar_app_destroy_instance(UiInstance* instance) { delete instance; }
