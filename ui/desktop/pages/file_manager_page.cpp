/*
 * Runs one file-transfer session as a widget, from the making of the session object to its orderly
 * end in the core. The constructor starts the session in the background, builds the columns around
 * the session's file model and leaves the loading box to a queued call. Files dragged in from the
 * operating system pass through a drop area, become entries and go out through the local
 * controller. The destructor cannot wait, so it hands the session and the wake switch to a
 * coroutine that outlives the page and looks after each wait whether the instance is still there.
 */
#include "ui/desktop/pages/file_manager_page.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "libs/vorn_common/src/log/log.h"
#include "platform/wake_lock/screen_saver.h"
#include "ui/common/shell_window.h"
#include "ui/common/theme/my_theme.h"
#include "ui/common/theme/theme_colors.h"
#include "ui/common/widgets/dialog.h"
#include "ui/common/widgets/overlay.h"
#include "ui/common/window_session_shell.h"
#include "ui/desktop/pages/session_page_base.h"
#include "ui/desktop/pages/transfer_list_view.h"
#include "ui/desktop/widgets/desktop_tab_controller.h"
#include "ui/generated_bridge/quillmar_impl.h"
#include "ui/models/ffi.h"
#include "ui/models/ffi_model.h"
#include "ui/models/file_model.h"
#include "ui/models/peer_info.h"
#include "ui/utils/instance_registry.h"
#include "ui/utils/spawn.h"
#include "ui/utils/ui_instance.h"

namespace quillmar::desktop {

namespace {

constexpr const char* kTarget = "ui::file_manager_page";
constexpr int kPaneStretch = 3;
// With stretches of 3, 3 and 2 and no size limit in play, a row 800 pixels wide gives each pane
// 300 and the list 200.
constexpr int kTransferListStretch = 2;

std::string text(const QString& s) { return s.toStdString(); }

// The constructor registers the session under this tag and finishDispose releases it under the
// same one, so both must build it here.
QString registryTag(const QString& peerId) { return QStringLiteral("ft_") + peerId; }

// Puts the path before the system's message, so the one warning logged for a failed drop tells
// which path stopped it.
vorn_common::Error unreadable(const QString& path, const std::error_code& error) {
    return vorn_common::Error{vorn_common::ErrorKind::Other, text(path) + ": " + error.message()};
}

// The local paths a drag carries: its file URLs, without a trailing separator.
QStringList localPaths(const QMimeData* data) {
    // The cleaning matters to droppedEntries, which takes the text after the last slash as the
    // name: "/home/a/docs/" would give an empty name, while "/home/a/docs" gives "docs". URLs that
    // are not local files are left out, so the list can be empty.
    QStringList paths;
    if (data == nullptr) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths.append(QDir::cleanPath(url.toLocalFile()));
    return paths;
}

}  // namespace

vorn_common::Result<QList<model::Entry>> droppedEntries(const QStringList& paths) {
    QList<model::Entry> entries;
    for (const QString& path : paths) {
        // encodeName turns the QString into the bytes the file system uses for names, so names
        // outside ASCII reach the standard library in the right encoding.
        const std::filesystem::path native(QFile::encodeName(path).toStdString());
        // With an error code passed in, the file system calls report a failure here instead of
        // throwing.
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(native, error);
        if (error) return unreadable(path, error);
        qint64 size = 0;
        // A directory has no portable file_size, so it keeps 0 and the call is not made. status
        // follows symbolic links, so a link to a directory counts as a directory too.
        if (!std::filesystem::is_directory(status)) {
            const std::uintmax_t length = std::filesystem::file_size(native, error);
            if (error) return unreadable(path, error);
            size = static_cast<qint64>(length);
        }
        entries.append(model::Entry{
            .entryKind = 4, .changedAt = 0, .name = path.section(QLatin1Char('/'), -1), .path = path, .size = size});
    }
    return entries;
}

FileDropArea::FileDropArea(QWidget* child, std::function<void(const QStringList&)> onDrop, QWidget* parent)
    : QWidget(parent), m_onDrop(std::move(onDrop)) {
    setObjectName(QStringLiteral("fileDropArea"));
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the area the child's parent, so the area owns the pane and deletes it.
    layout->addWidget(child);
}

// Qt sends a widget the later events of a drag only if it accepted the enter event, so a drag
// without local files gets neither the outline nor a drop here.
void FileDropArea::dragEnterEvent(QDragEnterEvent* event) {
    if (localPaths(event->mimeData()).isEmpty()) return;
    event->acceptProposedAction();
    setDragOver(true);
}

void FileDropArea::dragLeaveEvent(QDragLeaveEvent* event) {
    QWidget::dragLeaveEvent(event);
    setDragOver(false);
}

void FileDropArea::dropEvent(QDropEvent* event) {
    // Qt sends no leave event after a drop. The outline is therefore cleared here, before the
    // early return, so that it also goes when the drop turns out to carry no local path.
    setDragOver(false);
    const QStringList paths = localPaths(event->mimeData());
    if (paths.isEmpty()) return;
    event->acceptProposedAction();
    if (m_onDrop) m_onDrop(paths);
}

void FileDropArea::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!m_dragOver) return;
    // The outline is drawn over the pane, after its own painting, on the area's margin.
    QPainter painter(this);
    common::ShellWindow* shell = common::ShellWindow::of(this);
    // An area that is not inside a shell window has no theme to ask and takes the palette's
    // highlight colour.
    const QColor colour =
        shell != nullptr ? theme::toColor(shell->context().themeData().primary) : palette().highlight().color();
    painter.setPen(QPen(colour, 2));
    // A pen 2 wide reaches 1 pixel to each side of its line, so the rectangle is moved in by 1. In
    // an area 100 wide the strokes cover 0 to 2 and 98 to 100, which is just the margin
    // setDragOver opens; change the three numbers together.
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
}

// The early return spares a new layout when the state stays the same. The margin is 2 while a drag
// is over the area and 0 otherwise, so the pane shrinks by 4 pixels each way during a drag.
void FileDropArea::setDragOver(bool over) {
    if (m_dragOver == over) return;
    m_dragOver = over;
    // The outline shows through a margin, so the pane's own widgets do not cover it.
    layout()->setContentsMargins(over ? 2 : 0, over ? 2 : 0, over ? 2 : 0, over ? 2 : 0);
    update();
}

// m_wakeSwitch is initialised from m_params, so m_params must stay declared before it in the
// class. A null wakeLock selects the lock shared by the process.
FileManagerPage::FileManagerPage(UiInstance& instance, FileManagerPageParams params, QWidget* parent)
    : QWidget(parent),
      m_instance(instance),
      m_instanceToken(instance.lifetime()),
      m_params(std::move(params)),
      m_wakeSwitch((m_params.wakeLock ? *m_params.wakeLock : ::platform::wake_lock::process_wake_lock()).acquire()) {
    setObjectName(QStringLiteral("fileManagerPage"));
    const QString& id = peerId();
    // Which peer's page this is, for whoever looks it up among the window's pages.
    setProperty("peer", id);

    m_ffi = model::FFI::create(instance, common::makeSessionShell(instance));
    // The session's ID is noted as owing a close before the start is spawned; finishDispose
    // settles it through closeOwedSession.
    instance.component<OwedSessionCloses>().owe(m_ffi->sessionId);
    utils::spawn(startSession(m_ffi, m_params.launch), "file manager page start");
    instance.component<utils::InstanceRegistry>().put(registryTag(id), m_ffi);
    m_wakeSwitch.enable();
    VORN_INFO(kTarget, "File manager page init success with id {}", text(id));

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    m_columns = buildColumns();
    page->addWidget(m_columns);
    // Every dialog of the session lies over this page, and over this page only.
    m_overlay = new widgets::OverlayHost(this);
    // The overlay is made after the columns have become children of the page, because Qt stacks
    // later siblings above earlier ones. It is not in the layout, so it takes no room from the
    // columns.
    common::sessionDialogs(*m_ffi).overlayKeyState.overlay = m_overlay;

    const theme::ThemeData& data = common::ShellWindow::of(instance).context().themeData();
    // Without this a plain child widget does not paint its palette's window colour, and the
    // background set below would not show.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, theme::toColor(data.scaffoldBackground));
    setPalette(background);
    common::ShellWindow::of(instance).context().brightness.bind(this, [this](theme::Brightness) {
        QPalette colours = palette();
        colours.setColor(QPalette::Window,
                         theme::toColor(common::ShellWindow::of(m_instance).context().themeData().scaffoldBackground));
        setPalette(colours);
    });

    const InstanceGuard alive(instance);
    QPointer<FileManagerPage> self(this);
    // Queued, so it runs from the event loop after the constructor has returned and the code that
    // made the page has gone on to add it as a tab. The page and the instance may both be gone by
    // then, hence the two guards.
    QMetaObject::invokeMethod(
        this,
        [self, alive] {
            if (self && alive) self->afterFirstFrame();
        },
        Qt::QueuedConnection);
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) onApplicationActive();
        });
    }
}

// The token is tested before m_instance is touched, since that reference is only usable while the
// instance exists.
FileManagerPage::~FileManagerPage() {
    // The panes and the list go first: they hold the session object and its controllers.
    delete m_columns;
    // The window went first: its shutdown closed the session in the core.
    if (m_instanceToken.expired() || m_instance.isShutDown()) return;
    VORN_INFO(kTarget, "FILE MANAGER PAGE dispose session {} {}", text(m_ffi->sessionId.toString(QUuid::WithoutBraces)),
              text(peerId()));
    // The switch moves out of the dying page, so the machine is kept awake until finishDispose has
    // closed the session, not just until the page is deleted.
    auto wake = std::make_shared<::platform::wake_lock::Switch>(std::move(m_wakeSwitch));
    utils::spawn(finishDispose(&m_instance, std::move(m_ffi), registryTag(peerId()), std::move(wake)),
                 "file manager page dispose");
}

// The widget is returned without a parent; the constructor's layout adopts it. The order of the
// loop puts the local pane first, and both panes share one m_mouseFocus.
QWidget* FileManagerPage::buildColumns() {
    model::FileModel& files = *m_ffi->fileModel;
    auto* columns = new QWidget;
    columns->setObjectName(QStringLiteral("fileManagerColumns"));
    auto* row = new QHBoxLayout(columns);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QPointer<FileManagerPage> self(this);
    for (model::FileController* controller : {&files.localController, &files.remoteController}) {
        auto* pane = new FileManagerView(m_instance, m_ffi, *controller);
        pane->setMouseFocus(&m_mouseFocus);
        const bool local = controller->isLocal;
        auto* area = new FileDropArea(pane, [self, local](const QStringList& paths) {
            if (self) self->handleDragDone(paths, local);
        });
        area->setObjectName(local ? QStringLiteral("localDropArea") : QStringLiteral("remoteDropArea"));
        row->addWidget(area, kPaneStretch);
    }
    row->addWidget(new TransferListView(m_instance, files.jobController), kTransferListStretch);
    return columns;
}

void FileManagerPage::handleDragDone(const QStringList& paths, bool isLocal) {
    if (isLocal) return;
    const vorn_common::Result<QList<model::Entry>> entries = droppedEntries(paths);
    // One bad path stops them all: of a.txt, gone.txt and b.txt with gone.txt missing, nothing is
    // sent and the warning names gone.txt.
    if (!entries) {
        VORN_WARN(kTarget, "the dropped files are not sent: {}", entries.error().text);
        return;
    }
    model::FileModel& files = *m_ffi->fileModel;
    model::SelectedItems items(true);
    items.selectAll(*entries);
    // The target directory is read at the moment of the drop, so the files go where the remote
    // pane stands then.
    files.localController.sendFiles(items, files.remoteController.directoryData());
}

// Both parameters are taken by value because the coroutine's frame must own them after the
// constructor has gone on. The strong reference is dropped before the wait, so this coroutine does
// not itself keep the session object alive while the start runs.
QCoro::Task<> FileManagerPage::startSession(std::weak_ptr<model::FFI> weak, FileTransferLaunch launch) {
    auto ffi = model::Alive(weak).lock();
    if (!ffi) co_return;
    model::FFI* raw = ffi.get();
    ffi.reset();
    // The options are a variable of their own: an aggregate made inside a co_await expression is
    // destroyed twice by this compiler.
    const model::StartOptions options{.password = launch.password,
                                      .isSharedPassword = launch.isSharedPassword,
                                      .isFileTransfer = true,
                                      .forceRelay = launch.forceRelay,
                                      .connToken = launch.connToken};
    co_await raw->start(launch.id, options);
}

void FileManagerPage::afterFirstFrame() {
    // The peer's information dismisses the box; once it is here there is nothing to wait for.
    if (!m_ffi->ffiModel->pi->isSet.value()) {
        // The Cancel callback captures the window's context and not the page, so it does not
        // depend on this object.
        common::ShellContext* context = &common::ShellWindow::of(m_instance).context();
        (void)common::sessionDialogs(*m_ffi).showLoading(
            QStringLiteral("Connecting..."), [context] { widgets::closeConnection(*context, std::nullopt); });
    }
    // Both are tested because a page can be opened without a tab controller, and calling an empty
    // std::function throws. In a tab window this call reaches the handler that sets the window's
    // title.
    if (m_params.tabController && m_params.tabController->onSelected) m_params.tabController->onSelected(peerId());
}

// Runs each time the application becomes active again. The function given to the table edits no
// row, so the jobs' progress stays as it was.
void FileManagerPage::onApplicationActive() {
    // The list redraws from the table.
    m_ffi->fileModel->jobController.jobTable.update([](QList<model::JobProgress>&) {});
}

// Static and given all it needs by value, because the page is already destroyed while this runs.
// The instance is a plain pointer, so it may be used only after a fresh look at the guard.
QCoro::Task<> FileManagerPage::finishDispose(UiInstance* instance, std::shared_ptr<model::FFI> ffi, QString tag,
                                             std::shared_ptr<::platform::wake_lock::Switch> wake) {
    const InstanceGuard alive(*instance);
    // The panes' state is stored for the peer while the session is still open.
    try {
        co_await ffi->fileModel->close();
    } catch (const std::exception& e) {
        // A failure to store the panes' state is only logged, so the session is still closed
        // below.
        VORN_WARN(kTarget, "the file model did not close: {}", e.what());
    }
    if (!alive) co_return;
    co_await ffi->close(false);
    if (!alive) co_return;
    QCoro::Task<> owed = closeOwedSession(*instance, ffi);
    co_await owed;
    if (!alive) co_return;
    common::sessionDialogs(*ffi).dismissAll();
    wake->disable();
    // The tag is given up last, so this code leaves the session registered through all the waits
    // above.
    releaseSessionTag(*instance, tag, ffi);
}

}  // namespace quillmar::desktop
