/*
 * Holds the tabs of a file-transfer window, one session page per peer, and answers the calls other
 * windows send to it. The constructor sets up the tab controller and its callbacks first, then the
 * frame, the first tab from the start object, and last the call handler. A later request for a
 * transfer either selects the peer's existing tab or adds a new one. The peer ID serves as the
 * tab's key throughout, which ties the lookups, the window title and the page's own report of its
 * selection together. Removing the last tab hides the window.
 */
#include "ui/desktop/pages/file_manager_tab_page.h"

#include <QJsonDocument>
#include <QLabel>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "libs/vorn_common/src/log/log.h"
#include "ui/common/shell_window.h"
#include "ui/common/window_helpers.h"
#include "ui/common/window_names.h"
#include "ui/desktop/pages/file_manager_page.h"
#include "ui/desktop/pages/tab_window_frame.h"
#include "ui/desktop/widgets/close_confirm_dialog.h"
#include "ui/desktop/widgets/desktop_tab_controller.h"
#include "ui/desktop/widgets/tabbar_widget.h"
#include "ui/utils/instance_registry.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::desktop {

namespace {

constexpr const char* kTarget = "ui::file_manager_tab_page";
const QString kLogPrefix = QStringLiteral("[FileTransfer]");

// A missing key and a value of another type both give no value: an "id" sent as the number 42
// counts as absent, and only "42" as text is taken.
std::optional<QString> textOf(const QJsonObject& map, const char* key) {
    const QJsonValue value = map.value(QLatin1String(key));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// Keeps "not given" apart from false, so the session's start can tell the two. The text "true" is
// not a boolean and gives no value.
std::optional<bool> flagOf(const QJsonObject& map, const char* key) {
    const QJsonValue value = map.value(QLatin1String(key));
    return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
}

// The object of a call's JSON text (an object given as it is counts too); a throw otherwise.
QJsonObject argumentObject(const QJsonValue& argument) {
    if (argument.isObject()) return argument.toObject();
    QJsonParseError error{};
    // A value that is neither text nor an object becomes an empty string here, fails to parse and
    // ends in the throw. Valid JSON is not enough either: "[1]" parses but is an array, so it
    // throws as well, while the text {"id":"42"} gives its object.
    const QJsonDocument document = QJsonDocument::fromJson(argument.toString().toUtf8(), &error);
    if (!argument.isString() || error.error != QJsonParseError::NoError || !document.isObject())
        throw std::invalid_argument("new_file_transfer: the argument is not the JSON text of an object");
    return document.object();
}

}  // namespace

// Only the ID is required; each other value that is missing or of the wrong type is simply left
// unset. An ID that is empty text still counts as given.
std::optional<FileTransferLaunch> fileTransferLaunch(const QJsonObject& map) {
    const std::optional<QString> id = textOf(map, "id");
    if (!id) return std::nullopt;
    return FileTransferLaunch{.id = *id,
                              .password = textOf(map, "password"),
                              .isSharedPassword = flagOf(map, "isSharedPassword"),
                              .forceRelay = flagOf(map, "forceRelay"),
                              .connToken = textOf(map, "connToken")};
}

// One window call: its name and what it does.
struct FileManagerTabPage::MethodRow {
    // Compared with the whole name of the incoming call, including case.
    const char* name;
    std::function<void(FileManagerTabPage&, const QJsonValue&)> run;
};

// Built once, on the first call, and shared by all pages, so the functions take the page as an
// argument and capture nothing. To add a window call, add a row with a name not used yet:
// handleMethod runs every row that matches.
const std::vector<FileManagerTabPage::MethodRow>& FileManagerTabPage::methodTable() {
    // clang-format off
    static const std::vector<MethodRow> table = {
        {"new_file_transfer", [](FileManagerTabPage& w, const QJsonValue& arg) { w.newFileTransfer(arg); }},
        {"onDestroy", [](FileManagerTabPage& w, const QJsonValue&) { w.m_controller->clear(); }},
        {"rebuild", [](FileManagerTabPage& w, const QJsonValue&) { common::reloadCurrentWindow(w.m_instance); }},
    };
    // clang-format on
    return table;
}

FileManagerTabPage::FileManagerTabPage(UiInstance& instance, QJsonObject launch, QWidget* parent)
    : QWidget(parent), m_instance(instance), m_instanceToken(instance.lifetime()), m_launch(std::move(launch)) {
    setObjectName(QStringLiteral("fileManagerTabPage"));
    common::ShellWindow& shell = common::ShellWindow::of(instance);
    common::ShellContext& context = shell.context();
    m_controller = std::make_shared<DesktopTabController>(DesktopTabType::fileTransfer, false, context.timers);
    instance.component<utils::InstanceRegistry>().put(QStringLiteral("DesktopTabController"), m_controller);
    // A plain pointer without ownership; the destructor takes it back.
    context.tabController = m_controller.get();
    // The callbacks are set before the first tab is added below, so that tab's selection already
    // finds them.
    m_controller->onSelected = [this](const QString& key) { onSelected(key); };
    m_controller->onRemoved = [this](int, const QString&) { onRemoved(); };

    // The label is set to plain text because a QLabel by default guesses the format and would read
    // an ID that looks like markup as rich text.
    m_frame = addTabWindowFrame(
        *this, shell, *m_controller,
        {.tabBuilder = [](const QString&, QWidget*, QWidget* label, const TabThemeConf&) -> QWidget* {
             // A peer ID is shown as it stands; the strip lays the tab out as usual.
             if (auto* text = qobject_cast<QLabel*>(label)) text->setTextFormat(Qt::PlainText);
             return nullptr;
         },
         .onWindowCloseButton = [&controller = *m_controller, &shell]() -> QCoro::Task<std::optional<bool>> {
             // The helper checks that the tabs are still there after its question.
             co_return co_await tabbar_widget::closeTabsWithConfirmation(controller, shell.dialogs());
         }});

    // Without a usable ID the page still comes up, with no tab, and a later new_file_transfer call
    // can add one.
    if (const std::optional<FileTransferLaunch> first = fileTransferLaunch(m_launch))
        addTab(*first);
    else
        VORN_WARN(kTarget, "no first tab: the start object has no peer id (\"id\" text)");
    // Installed last, so a call from another window finds the controller, the frame and the first
    // tab in place.
    setWindowCallHandler(instance, this, [this](host_api::WindowId from, QString method, QJsonValue argument) {
        return handleMethod(from, std::move(method), std::move(argument));
    });
}

// An expired token means the instance is gone, and m_instance must not be touched.
FileManagerTabPage::~FileManagerTabPage() {
    if (m_instanceToken.expired()) return;
    // The shell may already have left the instance, so it is looked up and not assumed. The
    // pointer is cleared only if it is still this page's controller, so one set by somebody else
    // stays.
    if (common::ShellWindow* shell = m_instance.findComponent<common::ShellWindow>())
        if (shell->context().tabController == m_controller.get()) shell->context().tabController = nullptr;
}

// Gives null if the controller has no widget for the key or the widget is of another type, so
// callers must test the result.
FileManagerPage* FileManagerTabPage::page(const QString& key) const {
    return dynamic_cast<FileManagerPage*>(m_controller->widget(key));
}

// The strings are taken by value because a coroutine's frame has to own its arguments. The sender
// is only logged. An unknown name runs nothing and gets the same null answer as a known one, while
// a throw from a row reaches whoever awaits the task.
QCoro::Task<QJsonValue> FileManagerTabPage::handleMethod(host_api::WindowId fromWindowId, QString method,
                                                         QJsonValue argument) {
    logWindowCall(kLogPrefix, method, argument, fromWindowId, m_instance.windowId());
    for (const MethodRow& row : methodTable())
        if (method == QLatin1String(row.name)) row.run(*this, argument);
    co_return QJsonValue();
}

// The argument is parsed before the window is raised, so malformed JSON throws without bringing
// the window forward. A well-formed object without an ID throws only after the raise has been
// spawned.
void FileManagerTabPage::newFileTransfer(const QJsonValue& argument) {
    const QJsonObject map = argumentObject(argument);
    utils::spawn(common::windowOnTop(m_instance, static_cast<int>(m_instance.windowId())), "windowOnTop");
    const std::optional<FileTransferLaunch> launch = fileTransferLaunch(map);
    if (!launch) throw std::invalid_argument("new_file_transfer: no peer id (\"id\" text)");
    // For a peer that already has a tab only the ID is used; the password, the flags and the token
    // of the new request are dropped.
    if (const int index = tabIndex(launch->id); index >= 0) {
        // The peer's session goes on in its tab, which is selected as adding it would be.
        m_controller->jumpTo(index, false);
        return;
    }
    addTab(*launch);
}

// Returns the position in the current tab list, or -1 if no key matches exactly. With the keys "a"
// and "b", "b" gives 1. The index holds only until the list changes, so it is used at once.
int FileManagerTabPage::tabIndex(const QString& key) const {
    const std::vector<TabInfo>& tabs = m_controller->state.value().tabs;
    const auto found = std::find_if(tabs.begin(), tabs.end(), [&key](const TabInfo& tab) { return tab.key == key; });
    return found == tabs.end() ? -1 : static_cast<int>(found - tabs.begin());
}

void FileManagerTabPage::addTab(const FileTransferLaunch& launch) {
    const QString id = launch.id;
    auto* page =
        new FileManagerPage(m_instance, FileManagerPageParams{.launch = launch, .tabController = m_controller.get()});
    // The close button captures a plain pointer to the controller. The tab is kept in the
    // controller's own state, so a shared pointer here would make the controller keep itself
    // alive.
    m_controller->add(TabInfo{.key = id,
                              .label = id,
                              .selectedIcon = QStringLiteral("file_copy_sharp"),
                              .unselectedIcon = QStringLiteral("file_copy_outlined"),
                              .closable = true,
                              .onTabCloseButton = [controller = m_controller.get(), id] { controller->closeBy(id); },
                              .onTap = {},
                              .page = page});
}

// Reached from the controller's callback and from the page's first queued call. The key is the
// peer ID, which goes into the window's title.
void FileManagerTabPage::onSelected(const QString& key) {
    common::ShellWindow& shell = common::ShellWindow::of(m_instance);
    m_instance.host().windows().setTitle(
        m_instance.windowId(), common::getWindowNameWithId(shell.core(), key, utils::WindowType::FileTransfer));
}

// The count is read after a removal: closing one of two tabs leaves 1 and the window stays,
// closing the other leaves 0.
void FileManagerTabPage::onRemoved() {
    // Once, without retrying: the window goes with its last tab.
    if (m_controller->length() == 0) hideSessionWindow(m_instance);
}

}  // namespace quillmar::desktop
