#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/core/generated/core_api.h"

namespace quillmar::testing {

// What the test core answers and what it was asked. Every session call is recorded in order
// with its arguments as texts.
struct SessionScript {
    struct Call {
        std::string op;
        std::vector<std::string> args;
    };
    struct Stream {
        std::string sessionId;
        std::string peerId;
        std::vector<int32_t> displays;
        core::StreamSink<core::SessionStreamItem> sink;
    };

    // Answers.
    std::string addResult;         // session_add_sync ("" is success)
    std::string addExistedResult;  // session_add_existed_sync
    std::optional<std::string> viewStyle = std::string("adaptive");
    std::optional<std::string> scrollStyle = std::string("scrollauto");
    std::optional<std::string> keyboardMode = std::string("map");
    std::vector<std::string> supportedKeyboardModes{"map", "translate", "legacy"};
    std::optional<int32_t> trackpadSpeed;
    std::map<std::string, bool> toggles;         // session_get_toggle_option(_sync)
    std::map<std::string, std::string> options;  // session_get_option
    std::optional<std::string> useAllMyDisplays;
    uint64_t sessionsCount = 1;   // peer_get_sessions_count
    bool multiUiSession = false;  // is_support_multi_ui_session
    bool useTextureRender = false;
    bool gpuTextureRender = false;
    std::string uriPrefix = "quillmar://";
    bool wayland = false;  // main_current_is_wayland
    std::string displays;  // main_get_displays
    std::string screenshotAnswer;
    std::string inputSource = "Input source 1";
    int32_t doubleClickTime = 500;  // get_double_click_time
    bool failEnterOrLeave = false;  // session_enter_or_leave answers an error (still recorded)
    bool failRefresh = false;       // session_refresh answers the peer's "no display" error (still recorded)
    std::map<std::string, std::string> translations;  // none: every key reads as itself
    std::map<std::string, std::string> localOptions;  // main_get_local_option; main_set_local_option writes
    // What the toolbar's entries read; session_toggle_option flips `toggles`, session_peer_option
    // writes `options`, set_local_ui_option writes `localUiOptions`.
    std::map<std::string, std::string> localUiOptions;  // get_local_ui_option
    std::map<std::string, std::string> userDefaults;    // main_get_user_default_option
    bool disableAb = false;                             // is_disable_ab
    bool disableAccount = false;                        // is_disable_account
    bool disableGroupPanel = false;                     // is_disable_group_panel
    std::string auditServer;                            // session_get_audit_server_sync
    bool screenshotSupported = true;                    // session_get_common_sync "is_screenshot_supported"
    std::optional<std::string> connToken;
    std::string alternativeCodecs = "{}";
    std::optional<std::string> imageQuality = std::string("balanced");
    std::optional<std::string> reverseMouseWheel;
    std::optional<std::string> displaysAsIndividualWindows;
    bool hasFileClipboard = false;
    bool isMultiUiSession = false;  // session_is_multi_ui_session
    std::string mainDisplay;        // main_get_main_display (a JSON object with "w" and "h")
    std::string inputSources;       // main_supported_input_source (a JSON list of [key, label])
    // get_local_kb_layout_type; set_local_kb_layout_type writes it unless `kbLayoutTypeFixed`.
    std::string kbLayoutType;
    bool kbLayoutTypeFixed = false;
    std::string printerNames;  // main_get_printer_names (a JSON list)
    // main_get_peer_sync by peer ID (a record's JSON text; none: an empty text). A forward that
    // session_add_port_forward adds joins the record's "port_forwards" of the session's peer, and
    // session_remove_port_forward takes it out, unless the call is told to fail with a text.
    std::map<std::string, std::string> peerRecords;
    std::optional<std::string> addPortForwardFailure;
    std::optional<std::string> removePortForwardFailure;
    int32_t nextTextureKey = 100;
    // Frames by display: the bytes the reader sees; `frameSize` overrides the size reported.
    std::map<int64_t, std::vector<uint8_t>> frames;
    std::optional<uint64_t> frameSize;

    // The file transfer (session_core_files.cpp). "transfer-job-id" answers `nextJobId` and
    // counts up (none: an error reply, so the window's own counter serves); main_get_home_dir
    // answers `homeDir`; session_read_local_dir_sync answers `localDirs`, and a path it lacks
    // the error "<path>: No such file or directory"; session_read_local_empty_dirs_recursive_sync
    // answers `localEmptyDirs` ("[]" for a path it lacks); session_get_peer_option reads
    // `options`. An operation in `failingOps` answers an error naming it. `beforeReply` runs after
    // a file operation is recorded and before its reply goes (a fast peer posts its answer there).
    std::optional<int32_t> nextJobId = 1;
    std::string homeDir = "/home/me";
    std::map<std::string, std::string> localDirs;
    std::map<std::string, std::string> localEmptyDirs;
    std::set<std::string> failingOps;
    std::function<void(const std::string& op)> beforeReply;
    // session_get_platform of each side (failing when in `failingOps`).
    std::string localPlatform = "Mac OS";
    std::string remotePlatform = "Linux";

    // The connection manager and the controlled side (session_core_cm.cpp). cm_get_clients_state
    // answers `clientsState`; cm_check_clients_length answers null when the length asked is
    // `clientsLength` (none: the number of elements of `clientsState`), else that list.
    // main_get_option reads `mainOptions` (absent: ""), main_set_option writes it.
    // get_voice_call_input_device reads `voiceCallInputs` by side, set_voice_call_input_device
    // writes it. Every call is recorded, chat and call answers included, and a session's voice-call
    // requests and hang-ups.
    std::string clientsState = "[]";
    std::optional<uint64_t> clientsLength;
    std::string connectStatus = R"({"status_num":1})";
    bool optionSynced = false;
    std::string temporaryPassword;
    std::string myId;
    std::string uuid;                                                                      // main_get_uuid
    std::string apiServer;                                                                 // main_get_api_server
    std::string loginDeviceInfo = R"({"os":"linux","type":"client","name":"test-host"})";  // main_get_login_device_info
    bool customClient = false;
    std::set<std::string> fixedOptions;  // main_is_option_fixed answers true for these
    std::map<std::string, std::string> mainOptions;
    std::vector<std::string> soundInputs;
    bool audioLoopback = false;
    std::map<bool, std::string> voiceCallInputs;
    // cm_get_click_time answers `clickTime` (ms since the epoch of the connection's latest
    // recorded click); cm_can_elevate answers `canElevate`.
    double clickTime = 0;
    bool canElevate = false;

    // The account requests through the core (session_core_http.cpp). main_get_proxy_status
    // answers `proxied`. main_http_request is recorded as [url, method, body or "<none>", header]
    // and, as the core does, refused with an error while an earlier request to its URL has an
    // unread outcome. main_get_http_status is recorded as [url]; for a started request it answers
    // the next of `httpAnswers[url]` (" " while running, a text outcome, or null for a failure),
    // and null once they run out. A text other than " " or a null is the outcome, read once: the
    // URL takes a new request again. A URL without `httpAnswers` is answered by `httpAnswer`
    // when it is set.
    bool proxied = false;
    std::map<std::string, std::deque<std::optional<std::string>>> httpAnswers;
    std::function<std::optional<std::string>(const std::string& url)> httpAnswer;
    std::set<std::string> pendingHttp;
    // The provider login (session_core_http.cpp): main_account_auth is recorded as [op, rememberMe]
    // and main_account_auth_cancel as []; each then calls its hook when set. main_account_auth_result
    // is recorded as [] and answers the next of `authResults`, then `authResult()` when set, else "".
    std::function<void(const std::string& op)> accountAuth;
    std::function<void()> accountAuthCancel;
    std::deque<std::string> authResults;
    std::function<std::string()> authResult;

    // The group cache (session_core_groups.cpp): main_save_group is recorded as [json] and stores
    // it, main_load_group answers what is stored ("" when nothing is) or the error
    // `groupLoadError`, main_clear_group stores "".
    std::string groupCache;
    std::optional<std::string> groupLoadError;

    // The address-book cache and the recent sessions (session_core_ab.cpp): main_save_ab is
    // recorded as [json] and stores it, main_load_ab answers what is stored ("" when nothing is),
    // main_clear_ab stores "". main_get_new_stored_peers answers `newStoredPeers` as a JSON list
    // ("" when there are none) and empties it, as the core hands each id out once;
    // main_load_recent_peers_for_ab is recorded as [filter] and answers the `recentPeers` (JSON
    // texts of full forms) whose ids the filter lists, every one for an empty filter;
    // main_peer_exists answers whether `storedPeers` holds the id.
    std::string abCache;
    std::vector<std::string> newStoredPeers;
    std::vector<std::string> recentPeers;
    std::set<std::string> storedPeers;
    // The peer lists, cards and card menus (session_core_peers.cpp); each call is recorded.
    // main_get_buildin_option reads `buildinOptions`; main_get_peer_option reads `peerOptions`
    // ("" when unset), main_set_peer_alias and main_set_peer_option write it;
    // main_handle_relay_id answers the ID it was given; main_is_using_public_server answers
    // `publicServer`; main_get_fav answers `favs`, main_store_fav writes it; main_peer_has_password
    // answers whether `passwordPeers` holds the ID, main_forget_password takes it out.
    std::map<std::string, std::string> buildinOptions;
    std::map<std::string, std::map<std::string, std::string>> peerOptions;
    bool publicServer = true;
    std::vector<std::string> favs;
    std::set<std::string> passwordPeers;

    // The install page (session_core_install.cpp): install_install_path, install_install_options,
    // install_show_run_without_install and main_get_app_name(_sync) answer these. install_install_me
    // is recorded as [options, path] and answered by `installMeError` (an error, as the stand-in
    // core refuses on this platform) or with success when none; with `holdInstall` its reply waits
    // in `heldInstall` for the test. install_run_without_install is recorded as [].
    std::string installPath = "/Applications/Quillmar.app";
    std::string installOptions = R"({"STARTMENUSHORTCUTS":"1","DESKTOPSHORTCUTS":"1","PRINTER":"0"})";
    bool showRunWithoutInstall = true;
    std::string appName = "Quillmar";
    std::optional<std::string> installMeError = std::string("install_install_me: not supported on this platform");
    bool holdInstall = false;
    std::optional<core::Reply<void>> heldInstall;
    // The plugins (session_core_plugins.cpp); each call is recorded, booleans as "true" or
    // "false". plugin_event is recorded as [id, peer, the event's bytes as a text] and
    // `pluginEventBytes` keeps the bytes of each; plugin_enable writes `enabledPlugins`, which
    // plugin_is_enabled reads; plugin_get_session_option answers `pluginOptions["id|peer|key"]` and
    // plugin_get_shared_option `pluginOptions["id||key"]`, none when absent, an error naming the
    // operation when it is in `failingOps`. plugin_feature_is_enabled answers `pluginFeature`.
    // `onPluginEnable` runs inside plugin_enable, before it answers.
    std::set<std::string> enabledPlugins;
    std::function<void(const std::string& id, bool v)> onPluginEnable;
    std::map<std::string, std::string> pluginOptions;
    std::vector<std::vector<uint8_t>> pluginEventBytes;
    bool pluginFeature = true;

    std::vector<Call> calls;
    std::vector<Stream> streams;

    // The calls of one operation, in order.
    std::vector<Call> callsOf(const std::string& op) const;
    int count(const std::string& op) const { return static_cast<int>(callsOf(op).size()); }
    // Posts an item on the latest stream; false when it is closed.
    bool post(const core::SessionStreamItem& item);
    bool postEvent(const std::string& json) { return post(core::SessionStreamItem::event(json)); }
};

// A core that records every session call of the user interface's session models and answers
// them from a script; the rest is the generated core's "not implemented".
class SessionCore : public core::UnimplementedCore {
  public:
    explicit SessionCore(SessionScript& script) : s(script) {}

    const uint8_t* sessionGetRgba(const std::string& sessionId, int32_t display) override;
    void startGlobalEventStream(core::StreamSink<std::string> sink, std::string appType) override;
    void mainDeviceId(core::Reply<void> reply, std::string) override { reply.ok(); }
    void mainDeviceName(core::Reply<void> reply, std::string) override { reply.ok(); }
    void mainSetHomeDir(core::Reply<void> reply, std::string) override { reply.ok(); }
    void mainInit(core::Reply<void> reply, std::string, std::string) override { reply.ok(); }
    void mainStartIpcUrlServer(core::Reply<void> reply) override { reply.ok(); }
    core::SyncResult<std::string> translate(std::string name, std::string) override {
        auto it = s.translations.find(name);
        return it == s.translations.end() ? name : it->second;
    }
    core::SyncResult<int64_t> versionToNumber(std::string v) override;
    core::SyncResult<bool> isSupportMultiUiSession(std::string version) override;
    core::SyncResult<uint64_t> peerGetSessionsCount(std::string id, int32_t connType) override;
    core::SyncResult<int32_t> getNextTextureKey() override;
    core::SyncResult<bool> mainGetUseTextureRender() override { return s.useTextureRender; }
    core::SyncResult<bool> mainHasGpuTextureRender() override { return s.gpuTextureRender; }
    core::SyncResult<std::string> mainUriPrefixSync() override { return s.uriPrefix; }
    core::SyncResult<bool> mainCurrentIsWayland() override { return s.wayland; }
    core::SyncResult<std::string> mainGetDisplays() override { return s.displays; }
    void mainLoadRecentPeers(core::Reply<void> reply) override;

    core::SyncResult<std::string> sessionAddExistedSync(std::string id, core::SessionId sessionId,
                                                        std::vector<int32_t> displays, bool isViewCamera) override;
    core::SyncResult<std::string> sessionAddSync(core::SessionId sessionId, std::string id, bool isFileTransfer,
                                                 bool isViewCamera, bool isPortForward, bool isRdp,
                                                 std::string switchUuid, bool forceRelay, std::string password,
                                                 bool isSharedPassword, std::optional<std::string> connToken) override;
    void sessionStart(core::StreamSink<core::SessionStreamItem> sink, core::SessionId sessionId,
                      std::string id) override;
    void sessionStartWithDisplays(core::StreamSink<core::SessionStreamItem> sink, core::SessionId sessionId,
                                  std::string id, std::vector<int32_t> displays) override;
    void sessionClose(core::Reply<void> reply, core::SessionId sessionId) override;
    void sessionLogin(core::Reply<void> reply, core::SessionId sessionId, std::string osUsername,
                      std::string osPassword, std::string password, bool remember) override;
    void sessionSend2Fa(core::Reply<void> reply, core::SessionId sessionId, std::string code,
                        bool trustThisDevice) override;
    void sessionReconnect(core::Reply<void> reply, core::SessionId sessionId, bool forceRelay) override;
    void sessionInputOsPassword(core::Reply<void> reply, core::SessionId sessionId, std::string value) override;
    void sessionOnWaitingForImageDialogShow(core::Reply<void> reply, core::SessionId sessionId) override;
    void sessionSwitchSides(core::Reply<void> reply, core::SessionId sessionId) override;
    void sessionRequestNewDisplayInitMsgs(core::Reply<void> reply, core::SessionId sessionId,
                                          uint64_t display) override;
    void sessionRefresh(core::Reply<void> reply, core::SessionId sessionId, uint64_t display) override;
    void sessionRecordScreen(core::Reply<void> reply, core::SessionId sessionId, bool start) override;
    void sessionHandleScreenshot(core::Reply<std::string> reply, core::SessionId sessionId,
                                 std::string action) override;
    void sessionSetSize(core::Reply<void> reply, core::SessionId sessionId, uint64_t display, uint64_t width,
                        uint64_t height) override;
    void sessionSwitchDisplay(core::Reply<void> reply, bool isDesktop, core::SessionId sessionId,
                              std::vector<int32_t> value) override;
    void sessionSetUiOption(core::Reply<void> reply, core::SessionId sessionId, std::string k, std::string v) override;
    void sessionGetViewStyle(core::Reply<std::optional<std::string>> reply, core::SessionId sessionId) override;
    void sessionGetScrollStyle(core::Reply<std::optional<std::string>> reply, core::SessionId sessionId) override;
    void sessionGetKeyboardMode(core::Reply<std::optional<std::string>> reply, core::SessionId sessionId) override;
    void sessionSetKeyboardMode(core::Reply<void> reply, core::SessionId sessionId, std::string value) override;
    core::SyncResult<bool> sessionIsKeyboardModeSupported(core::SessionId sessionId, std::string mode) override;
    void sessionGetTrackpadSpeed(core::Reply<std::optional<int32_t>> reply, core::SessionId sessionId) override;
    void sessionGetOption(core::Reply<std::optional<std::string>> reply, core::SessionId sessionId,
                          std::string arg) override;
    void sessionGetToggleOption(core::Reply<std::optional<bool>> reply, core::SessionId sessionId,
                                std::string arg) override;
    core::SyncResult<bool> sessionGetToggleOptionSync(core::SessionId sessionId, std::string arg) override;
    core::SyncResult<std::optional<std::string>> sessionGetUseAllMyDisplaysForTheRemoteSession(
        core::SessionId sessionId) override;
    // The toolbar's reads and requests (session_core_options.cpp).
    core::SyncResult<std::string> getLocalUiOption(std::string k) override;
    core::SyncResult<bool> isDisableAb() override { return s.disableAb; }
    core::SyncResult<bool> isDisableAccount() override { return s.disableAccount; }
    core::SyncResult<bool> isDisableGroupPanel() override { return s.disableGroupPanel; }
    void setLocalUiOption(core::Reply<void> reply, std::string k, std::string v) override;
    core::SyncResult<std::string> mainGetUserDefaultOption(std::string key) override;
    core::SyncResult<bool> mainHasFileClipboard() override { return s.hasFileClipboard; }
    core::SyncResult<std::string> sessionGetAuditServerSync(core::SessionId sessionId, std::string typ) override;
    core::SyncResult<std::optional<std::string>> sessionGetCommonSync(core::SessionId sessionId, std::string key,
                                                                      std::string param) override;
    core::SyncResult<std::optional<std::string>> sessionGetConnToken(core::SessionId) override { return s.connToken; }
    core::SyncResult<bool> sessionIsMultiUiSession(core::SessionId) override { return s.isMultiUiSession; }
    core::SyncResult<std::optional<std::string>> sessionGetDisplaysAsIndividualWindows(core::SessionId) override {
        return s.displaysAsIndividualWindows;
    }
    core::SyncResult<std::optional<std::string>> sessionGetReverseMouseWheelSync(core::SessionId) override {
        return s.reverseMouseWheel;
    }
    void sessionAlternativeCodecs(core::Reply<std::string> reply, core::SessionId sessionId) override;
    void sessionGetImageQuality(core::Reply<std::optional<std::string>> reply, core::SessionId sessionId) override;
    void sessionToggleOption(core::Reply<void> reply, core::SessionId sessionId, std::string value) override;
    void sessionPeerOption(core::Reply<void> reply, core::SessionId sessionId, std::string name,
                           std::string value) override;
    void sessionCtrlAltDel(core::Reply<void> reply, core::SessionId sessionId) override;
    void sessionLockScreen(core::Reply<void> reply, core::SessionId sessionId) override;
    void sessionTakeScreenshot(core::Reply<void> reply, core::SessionId sessionId, uint64_t display) override;
    void sessionInputString(core::Reply<void> reply, core::SessionId sessionId, std::string value) override;
    void sessionChangePreferCodec(core::Reply<void> reply, core::SessionId sessionId) override;
    void sessionSetImageQuality(core::Reply<void> reply, core::SessionId sessionId, std::string value) override;
    void sessionSetViewStyle(core::Reply<void> reply, core::SessionId sessionId, std::string value) override;
    void sessionTogglePrivacyMode(core::Reply<void> reply, core::SessionId sessionId, std::string implKey,
                                  bool on) override;
    void sessionToggleVirtualDisplay(core::Reply<void> reply, core::SessionId sessionId, int32_t index,
                                     bool on) override;
    void sessionSetReverseMouseWheel(core::Reply<void> reply, core::SessionId sessionId, std::string value) override;
    void sessionSetDisplaysAsIndividualWindows(core::Reply<void> reply, core::SessionId sessionId,
                                               std::string value) override;
    void sessionSetUseAllMyDisplaysForTheRemoteSession(core::Reply<void> reply, core::SessionId sessionId,
                                                       std::string value) override;
    core::SyncResult<std::string> mainGetMainDisplay() override { return s.mainDisplay; }
    core::SyncResult<std::string> mainSupportedInputSource() override { return s.inputSources; }
    core::SyncResult<std::string> getLocalKbLayoutType() override { return s.kbLayoutType; }
    void setLocalKbLayoutType(core::Reply<void> reply, std::string kbLayoutType) override;
    void sessionChangeResolution(core::Reply<void> reply, core::SessionId sessionId, int32_t display, int32_t width,
                                 int32_t height) override;
    core::SyncResult<uint64_t> sessionGetRgbaSize(core::SessionId sessionId, uint64_t display) override;
    vorn_common::Status sessionNextRgba(core::SessionId sessionId, uint64_t display) override;
    vorn_common::Status sessionRegisterPixelbufferTexture(core::SessionId sessionId, uint64_t display,
                                                          uint64_t ptr) override;
    vorn_common::Status sessionRegisterGpuTexture(core::SessionId sessionId, uint64_t display, uint64_t ptr) override;
    void sessionSendMouse(core::Reply<void> reply, core::SessionId sessionId, std::string msg) override;
    void sessionSendPointer(core::Reply<void> reply, core::SessionId sessionId, std::string msg) override;
    core::SyncResult<int32_t> getDoubleClickTime() override { return s.doubleClickTime; }
    void sessionGetRemember(core::Reply<std::optional<bool>> reply, core::SessionId) override {
        reply.ok(std::optional<bool>(false));
    }
    core::SyncResult<bool> sessionGetEnableTrustedDevices(core::SessionId) override { return false; }
    core::SyncResult<std::string> mainGetInputSource() override { return s.inputSource; }
    void sessionHandleUiKeyEvent(core::Reply<void> reply, core::SessionId sessionId, std::string character,
                                 int32_t usbHid, int32_t lockModes, bool downOrUp) override;
    void sessionHandleUiRawKeyEvent(core::Reply<void> reply, core::SessionId sessionId, std::string name,
                                    int32_t platformCode, int32_t positionCode, int32_t lockModes,
                                    bool downOrUp) override;
    void sessionInputKey(core::Reply<void> reply, core::SessionId sessionId, std::string name, bool down, bool press,
                         bool alt, bool ctrl, bool shift, bool command) override;
    vorn_common::Status sessionEnterOrLeave(core::SessionId sessionId, bool enter) override;
    void setCurSessionId(core::Reply<void> reply, core::SessionId sessionId) override;
    void hostStopSystemKeyPropagate(core::Reply<void> reply, bool stopped) override;
    void pluginSyncUi(core::Reply<void> reply, std::string syncTo) override;
    vorn_common::Status pluginEnable(std::string id, bool v) override;
    void pluginEvent(core::Reply<void> reply, std::string id, std::string peer, std::vector<uint8_t> event) override;
    core::SyncResult<bool> pluginFeatureIsEnabled() override { return s.pluginFeature; }
    core::SyncResult<std::optional<std::string>> pluginGetSessionOption(std::string id, std::string peer,
                                                                        std::string key) override;
    core::SyncResult<std::optional<std::string>> pluginGetSharedOption(std::string id, std::string key) override;
    void pluginInstall(core::Reply<void> reply, std::string id, bool b) override;
    core::SyncResult<bool> pluginIsEnabled(std::string id) override;
    void pluginListReload(core::Reply<void> reply) override;
    core::SyncResult<std::string> mainGetLocalOption(std::string key) override;
    void mainSetLocalOption(core::Reply<void> reply, std::string key, std::string value) override;
    core::SyncResult<std::string> mainGetPrinterNames() override { return s.printerNames; }
    core::SyncResult<std::string> mainGetPeerSync(std::string id) override;
    // Every peer has no option set.
    core::SyncResult<std::string> mainGetPeerOptionSync(std::string id, std::string key) override;
    void sessionAddPortForward(core::Reply<void> reply, core::SessionId sessionId, int32_t localPort,
                               std::string remoteHost, int32_t remotePort) override;
    void sessionRemovePortForward(core::Reply<void> reply, core::SessionId sessionId, int32_t localPort) override;
    void sessionNewRdp(core::Reply<void> reply, core::SessionId sessionId) override;
    void sessionPrinterResponse(core::Reply<void> reply, core::SessionId sessionId, int32_t id, std::string path,
                                std::string printerName) override;

    core::SyncResult<std::string> mainGetCommonSync(std::string key) override;
    void mainGetHomeDir(core::Reply<std::string> reply) override;
    void sessionGetPeerOption(core::Reply<std::string> reply, core::SessionId sessionId, std::string name) override;
    void sessionAddJob(core::Reply<void> reply, core::SessionId sessionId, int32_t actId, std::string path,
                       std::string to, int32_t fileNum, bool includeHidden, bool isRemote) override;
    void sessionCancelJob(core::Reply<void> reply, core::SessionId sessionId, int32_t actId) override;
    void sessionGetPlatform(core::Reply<std::string> reply, core::SessionId sessionId, bool isRemote) override;
    void sessionCreateDir(core::Reply<void> reply, core::SessionId sessionId, int32_t actId, std::string path,
                          bool isRemote) override;
    void sessionReadDirToRemoveRecursive(core::Reply<void> reply, core::SessionId sessionId, int32_t actId,
                                         std::string path, bool isRemote, bool showHidden) override;
    void sessionReadLocalDirSync(core::Reply<std::string> reply, core::SessionId sessionId, std::string path,
                                 bool showHidden) override;
    void sessionReadLocalEmptyDirsRecursiveSync(core::Reply<std::string> reply, core::SessionId sessionId,
                                                std::string path, bool includeHidden) override;
    void sessionReadRemoteDir(core::Reply<void> reply, core::SessionId sessionId, std::string path,
                              bool includeHidden) override;
    void sessionReadRemoteEmptyDirsRecursiveSync(core::Reply<void> reply, core::SessionId sessionId, std::string path,
                                                 bool includeHidden) override;
    void sessionRemoveAllEmptyDirs(core::Reply<void> reply, core::SessionId sessionId, int32_t actId, std::string path,
                                   bool isRemote) override;
    void sessionRemoveFile(core::Reply<void> reply, core::SessionId sessionId, int32_t actId, std::string path,
                           int32_t fileNum, bool isRemote) override;
    void sessionRenameFile(core::Reply<void> reply, core::SessionId sessionId, int32_t actId, std::string path,
                           std::string newName, bool isRemote) override;
    void sessionResumeJob(core::Reply<void> reply, core::SessionId sessionId, int32_t actId, bool isRemote) override;
    void sessionSendFiles(core::Reply<void> reply, core::SessionId sessionId, int32_t actId, std::string path,
                          std::string to, int32_t fileNum, bool includeHidden, bool isRemote, bool isDir) override;
    void sessionSetConfirmOverrideFile(core::Reply<void> reply, core::SessionId sessionId, int32_t actId,
                                       int32_t fileNum, bool needOverride, bool remember, bool isUpload) override;

    void cmCheckClientsLength(core::Reply<std::optional<std::string>> reply, uint64_t length) override;
    void cmCloseConnection(core::Reply<void> reply, int32_t connId) override;
    void cmGetClientsLength(core::Reply<uint64_t> reply) override;
    void cmGetClientsState(core::Reply<std::string> reply) override;
    void cmLoginRes(core::Reply<void> reply, int32_t connId, bool res) override;
    void cmSendChat(core::Reply<void> reply, int32_t connId, std::string msg) override;
    core::SyncResult<bool> cmCanElevate() override { return s.canElevate; }
    void cmCheckClickTime(core::Reply<void> reply, int32_t connId) override;
    void cmGetClickTime(core::Reply<double> reply) override;
    void cmSwitchPermission(core::Reply<void> reply, int32_t connId, std::string name, bool enabled) override;
    void cmElevatePortable(core::Reply<void> reply, int32_t connId) override;
    void cmSwitchBack(core::Reply<void> reply, int32_t connId) override;
    void cmHandleIncomingVoiceCall(core::Reply<void> reply, int32_t id, bool accept) override;
    void cmCloseVoiceCall(core::Reply<void> reply, int32_t id) override;
    void cmRemoveDisconnectedConnection(core::Reply<void> reply, int32_t connId) override;
    core::SyncResult<bool> isCustomClient() override { return s.customClient; }
    core::SyncResult<bool> mainIsOptionFixed(std::string key) override { return s.fixedOptions.contains(key); }
    void getVoiceCallInputDevice(core::Reply<std::string> reply, bool isCm) override;
    void setVoiceCallInputDevice(core::Reply<void> reply, bool isCm, std::string device) override;
    void optionSynced(core::Reply<bool> reply) override { reply.ok(s.optionSynced); }
    void mainGetOption(core::Reply<std::string> reply, std::string key) override;
    void mainSetOption(core::Reply<void> reply, std::string key, std::string value) override;
    void mainGetConnectStatus(core::Reply<std::string> reply) override;
    // The device and server getters of the account models are recorded as [].
    void mainGetMyId(core::Reply<std::string> reply) override {
        record("main_get_my_id", {});
        reply.ok(s.myId);
    }
    void mainGetUuid(core::Reply<std::string> reply) override {
        record("main_get_uuid", {});
        reply.ok(s.uuid);
    }
    core::SyncResult<std::string> mainGetLoginDeviceInfo() override {
        record("main_get_login_device_info", {});
        return s.loginDeviceInfo;
    }
    void mainGetApiServer(core::Reply<std::string> reply) override {
        record("main_get_api_server", {});
        reply.ok(s.apiServer);
    }
    void mainStartService(core::Reply<void> reply) override;
    void mainGetTemporaryPassword(core::Reply<std::string> reply) override { reply.ok(s.temporaryPassword); }
    void mainUpdateTemporaryPassword(core::Reply<void> reply) override;
    core::SyncResult<bool> mainAudioSupportLoopback() override { return s.audioLoopback; }
    void mainGetSoundInputs(core::Reply<std::vector<std::string>> reply) override { reply.ok(s.soundInputs); }
    void sessionSendChat(core::Reply<void> reply, core::SessionId sessionId, std::string text) override;
    void sessionRequestVoiceCall(core::Reply<void> reply, core::SessionId sessionId) override;
    void sessionCloseVoiceCall(core::Reply<void> reply, core::SessionId sessionId) override;
    void mainGetProxyStatus(core::Reply<bool> reply) override { reply.ok(s.proxied); }
    void mainHttpRequest(core::Reply<void> reply, std::string url, std::string method, std::optional<std::string> body,
                         std::string header) override;
    void mainGetHttpStatus(core::Reply<std::optional<std::string>> reply, std::string url) override;
    void mainAccountAuth(core::Reply<void> reply, std::string op, bool rememberMe) override;
    void mainAccountAuthCancel(core::Reply<void> reply) override;
    void mainAccountAuthResult(core::Reply<std::string> reply) override;
    void mainSaveGroup(core::Reply<void> reply, std::string json) override;
    core::SyncResult<std::string> mainGetBuildinOption(std::string key) override;
    void mainGetPeerOption(core::Reply<std::string> reply, std::string id, std::string key) override;
    void mainSetPeerAlias(core::Reply<void> reply, std::string id, std::string alias) override;
    void mainSetPeerOption(core::Reply<void> reply, std::string id, std::string key, std::string value) override;
    void mainHandleRelayId(core::Reply<std::string> reply, std::string id) override;
    void mainIsUsingPublicServer(core::Reply<bool> reply) override;
    void queryOnlines(core::Reply<void> reply, std::vector<std::string> ids) override;
    void mainLoadFavPeers(core::Reply<void> reply) override;
    void mainLoadLanPeers(core::Reply<void> reply) override;
    void mainDiscover(core::Reply<void> reply) override;
    void mainGetFav(core::Reply<std::vector<std::string>> reply) override;
    void mainStoreFav(core::Reply<void> reply, std::vector<std::string> favs) override;
    void mainPeerHasPassword(core::Reply<bool> reply, std::string id) override;
    void mainForgetPassword(core::Reply<void> reply, std::string id) override;
    void mainRemovePeer(core::Reply<void> reply, std::string id) override;
    void mainRemoveDiscovered(core::Reply<void> reply, std::string id) override;
    void mainWol(core::Reply<void> reply, std::string id) override;
    void mainLoadGroup(core::Reply<std::string> reply) override;
    void mainClearGroup(core::Reply<void> reply) override;
    void mainSaveAb(core::Reply<void> reply, std::string json) override;
    void mainLoadAb(core::Reply<std::string> reply) override;
    void mainClearAb(core::Reply<void> reply) override;
    void mainGetNewStoredPeers(core::Reply<std::string> reply) override;
    void mainLoadRecentPeersForAb(core::Reply<std::string> reply, std::string filter) override;
    void mainPeerExists(core::Reply<bool> reply, std::string id) override;
    core::SyncResult<std::string> installInstallPath() override { return s.installPath; }
    core::SyncResult<std::string> installInstallOptions() override { return s.installOptions; }
    core::SyncResult<bool> installShowRunWithoutInstall() override { return s.showRunWithoutInstall; }
    void installInstallMe(core::Reply<void> reply, std::string options, std::string path) override;
    void installRunWithoutInstall(core::Reply<void> reply) override;
    void mainGetAppName(core::Reply<std::string> reply) override;
    core::SyncResult<std::string> mainGetAppNameSync() override { return s.appName; }

  private:
    void record(std::string op, std::vector<std::string> args);
    // Records a file operation, runs `beforeReply`, and answers an error when it is failing.
    bool recordFileOp(const char* op, std::vector<std::string> args, core::Reply<void>& reply);
    // The peer of a session that session_add_sync added; empty for an unknown session.
    std::string peerOf(const core::SessionId& sessionId) const;
    SessionScript& s;
};

}  // namespace quillmar::testing
