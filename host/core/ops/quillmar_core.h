#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <map>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/core/cm/connection_manager.h"
#include "host/core/jobs/unfinished_jobs.h"
#include "host/core/peer/peer_network.h"
#include "host/core/peer/seeded_sandboxes.h"
#include "host/core/plugins/native_ui_timeline.h"
#include "host/core/runtime/peer_controlled.h"
#include "host/core/runtime/texture_slots.h"
#include "host/core/session/peer_option_store.h"
#include "host/core/session/session_registry.h"
#include "host/core/session/session_settings.h"
#include "host/core/stand_in_core.h"
#include "host/core/state/account/account_login.h"
#include "host/core/state/account/provider_login.h"
#include "host/core/state/account/two_factor.h"
#include "host/core/state/build_profile.h"
#include "host/core/state/event_router.h"
#include "host/core/state/fixtures/platform_facts.h"
#include "host/core/state/net/downloads.h"
#include "host/core/state/net/http_client.h"
#include "host/core/state/net/package_signature.h"
#include "host/core/state/plugins/native_ui_callbacks.h"
#include "host/core/state/plugins/plugin_host.h"
#include "host/core/state/service/global_options.h"
#include "host/core/state/service/service_client.h"
#include "host/core/state/service/service_link.h"
#include "host/core/state/stores/job_counter.h"
#include "host/core/state/stores/local_settings.h"
#include "host/core/state/stores/peer_store.h"
#include "host/core/state/stores/sealed_cache.h"
#include "host/core/state/stores/secret_store.h"
#include "host/core/state/stores/shared_json_file.h"
#include "host/core/state/stores/stored_secret_codec.h"
#include "host/core/state/worker.h"
#include "libs/vorn_common/src/config/store.h"

namespace quillmar::core {

// What a core is made with beside its store: the way to the service and what to start when it
// does not answer, the fixture and the host's facts, the key that update packages are signed
// with, and its timing. The defaults make a core without a service, fixture or host.
struct CoreSetup {
    std::unique_ptr<state::ServiceLink> service = std::make_unique<state::NoServiceLink>();
    std::optional<std::filesystem::path> serviceProgram;
    state::CoreFixture fixture;
    state::HostFactsSource hostFacts;
    state::PackageKey packageKey{};
    std::chrono::milliseconds refreshInterval{1000};
    std::chrono::milliseconds initLimit{2000};
    std::chrono::milliseconds httpTimeout = state::kHttpTimeout;
    std::chrono::milliseconds loginPoll{1000};
    // The clock of the simulated peers (a test's manual clock); none: the fixture's choice.
    peer::Clock* peerClock = nullptr;
    // Puts a PNG on the clipboard; false when there is none. None: the host's (if registered).
    std::function<bool(const std::vector<uint8_t>& png)> copyImage;
};

// The stand-in core with real state. Local options, user defaults, peers, favourites, caches and
// job numbers are files of the user's configuration directory (mode 0600), shared with the other
// core processes under locks; global options, identity, passwords, the PIN, the proxy and the
// trusted devices are the service's, reached over its IPC socket and mirrored for synchronous
// reads; the build profile comes from the customised client's file; what this platform cannot
// answer truly is its fixed fact or an honest error ("not supported on this platform"), and a
// fixture overrides those facts. Slow work runs on one worker thread, in the order it was asked.
// Sessions talk to the simulated peers of the fixture (see peer/sim_peer.h); a peer ID the fixture
// lacks does not exist; a file-transfer session reads and writes the peer's sandbox and this
// machine's files. The connection manager's process (the one that calls cm_init) takes the
// fixture's clients that connect in (see cm/connection_manager.h).
class QuillmarCore : public StandInCore, public PeerControlled {
  public:
    explicit QuillmarCore(vorn_common::config::Store& store = vorn_common::config::Store::global(),
                          CoreSetup setup = {});
    ~QuillmarCore() override;

    // The window's global event stream, routed by window (see state::EventRouter).
    void startGlobalEventStream(StreamSink<std::string> sink, std::string appType) override;

    // Translation and languages.
    SyncResult<std::string> translate(std::string name, std::string locale) override;
    void mainGetLangs(Reply<std::string> reply) override;
    void mainChangeLanguage(Reply<void> reply, std::string lang) override;
    void mainChangeTheme(Reply<void> reply, std::string dark) override;

    // Local, user-default and global options, environment, the common channel.
    SyncResult<std::string> mainGetLocalOption(std::string key) override;
    void mainSetLocalOption(Reply<void> reply, std::string key, std::string value) override;
    SyncResult<std::string> getLocalUiOption(std::string k) override;
    void setLocalUiOption(Reply<void> reply, std::string k, std::string v) override;
    SyncResult<std::string> mainGetUserDefaultOption(std::string key) override;
    void mainSetUserDefaultOption(Reply<void> reply, std::string key, std::string value) override;
    SyncResult<std::string> getLocalKbLayoutType() override;
    void setLocalKbLayoutType(Reply<void> reply, std::string kbLayoutType) override;
    SyncResult<std::string> mainGetEnv(std::string key) override;
    void mainGetOption(Reply<std::string> reply, std::string key) override;
    SyncResult<std::string> mainGetOptionSync(std::string key) override;
    void mainGetOptions(Reply<std::string> reply) override;
    void mainSetOption(Reply<void> reply, std::string key, std::string value) override;
    void optionSynced(Reply<bool> reply) override;
    SyncResult<std::string> mainGetCommonSync(std::string key) override;
    void mainGetCommon(Reply<std::string> reply, std::string key) override;
    void mainSetCommon(Reply<void> reply, std::string key, std::string value) override;
    void mainGetSoftwareUpdateUrl(Reply<void> reply) override;
    SyncResult<std::string> mainGetNewVersion() override;

    // Build profile and installation.
    SyncResult<bool> isCustomClient() override;
    SyncResult<bool> isDisableAb() override;
    SyncResult<bool> isDisableAccount() override;
    SyncResult<bool> isDisableGroupPanel() override;
    SyncResult<bool> isDisableSettings() override;
    SyncResult<bool> isIncomingOnly() override;
    SyncResult<bool> isOutgoingOnly() override;
    void isPresetPassword(Reply<bool> reply) override;
    SyncResult<std::string> mainGetBuildinOption(std::string key) override;
    SyncResult<bool> mainIsOptionFixed(std::string key) override;
    SyncResult<bool> mainShowOption(std::string key) override;
    void mainGetAppName(Reply<std::string> reply) override;
    SyncResult<std::string> mainGetAppNameSync() override;
    SyncResult<std::string> mainUriPrefixSync() override;
    void installInstallMe(Reply<void> reply, std::string options, std::string path) override;
    SyncResult<std::string> installInstallOptions() override;
    SyncResult<std::string> installInstallPath() override;
    void installRunWithoutInstall(Reply<void> reply) override;
    SyncResult<bool> installShowRunWithoutInstall() override;

    // Start-up, identity and the service.
    void mainDeviceId(Reply<void> reply, std::string id) override;
    void mainDeviceName(Reply<void> reply, std::string name) override;
    void mainSetHomeDir(Reply<void> reply, std::string home) override;
    void mainGetHomeDir(Reply<std::string> reply) override;
    void mainInit(Reply<void> reply, std::string appDir, std::string customClientConfig) override;
    void mainStartService(Reply<void> reply) override;
    void mainStartIpcUrlServer(Reply<void> reply) override;
    void mainOnMainWindowClose(Reply<void> reply) override;
    void sendUrlScheme(Reply<void> reply, std::string url) override;
    void mainGetMyId(Reply<std::string> reply) override;
    void mainGetUuid(Reply<std::string> reply) override;
    void mainGetFingerprint(Reply<std::string> reply) override;
    void mainGetBuildDate(Reply<std::string> reply) override;
    void mainChangeId(Reply<void> reply, std::string newId) override;
    void mainGetAsyncStatus(Reply<std::string> reply) override;
    void mainCheckConnectStatus(Reply<void> reply) override;
    void mainGetConnectStatus(Reply<std::string> reply) override;
    void mainGetError(Reply<std::string> reply) override;
    SyncResult<bool> mainIsInstalled() override;
    SyncResult<bool> mainIsInstalledDaemon(bool prompt) override;
    void mainCheckSuperUserPermission(Reply<bool> reply) override;
    void cmInit(Reply<void> reply) override;
    void cmGetConfig(Reply<std::string> reply, std::string name) override;
    void cmCheckClickTime(Reply<void> reply, int32_t connId) override;
    void cmGetClickTime(Reply<double> reply) override;
    SyncResult<bool> cmCanElevate() override;
    void cmCheckClientsLength(Reply<std::optional<std::string>> reply, uint64_t length) override;
    void cmGetClientsState(Reply<std::string> reply) override;
    void cmGetClientsLength(Reply<uint64_t> reply) override;
    void cmLoginRes(Reply<void> reply, int32_t connId, bool res) override;
    void cmSwitchPermission(Reply<void> reply, int32_t connId, std::string name, bool enabled) override;
    void cmCloseConnection(Reply<void> reply, int32_t connId) override;
    void cmRemoveDisconnectedConnection(Reply<void> reply, int32_t connId) override;
    void cmSendChat(Reply<void> reply, int32_t connId, std::string msg) override;
    void cmHandleIncomingVoiceCall(Reply<void> reply, int32_t id, bool accept) override;
    void cmCloseVoiceCall(Reply<void> reply, int32_t id) override;
    void cmElevatePortable(Reply<void> reply, int32_t connId) override;
    void cmSwitchBack(Reply<void> reply, int32_t connId) override;
    void getVoiceCallInputDevice(Reply<std::string> reply, bool isCm) override;
    void setVoiceCallInputDevice(Reply<void> reply, bool isCm, std::string device) override;

    // Security: passwords, PIN, trusted devices, two-factor, the bot, the proxy.
    void mainGetTemporaryPassword(Reply<std::string> reply) override;
    void mainUpdateTemporaryPassword(Reply<void> reply) override;
    void mainGetPermanentPassword(Reply<std::string> reply) override;
    void mainSetPermanentPassword(Reply<void> reply, std::string password) override;
    SyncResult<std::string> mainGetUnlockPin() override;
    SyncResult<std::string> mainSetUnlockPin(std::string pin) override;
    SyncResult<uint64_t> mainMaxEncryptLen() override;
    void mainGetTrustedDevices(Reply<std::string> reply) override;
    void mainRemoveTrustedDevices(Reply<void> reply, std::string json) override;
    void mainClearTrustedDevices(Reply<void> reply) override;
    void mainGenerate2Fa(Reply<std::string> reply) override;
    void mainVerify2Fa(Reply<bool> reply, std::string code) override;
    SyncResult<bool> mainHasValid2FaSync() override;
    SyncResult<bool> mainHasValidBotSync() override;
    void mainVerifyBot(Reply<std::string> reply, std::string token) override;
    void mainGetSocks(Reply<std::vector<std::string>> reply) override;
    void mainSetSocks(Reply<void> reply, std::string proxy, std::string username, std::string password) override;
    void mainGetProxyStatus(Reply<bool> reply) override;
    void mainTestIfValidServer(Reply<std::string> reply, std::string server, bool testWithProxy) override;
    void mainIsUsingPublicServer(Reply<bool> reply) override;

    // Account and HTTP.
    void mainGetApiServer(Reply<std::string> reply) override;
    SyncResult<std::string> mainGetLoginDeviceInfo() override;
    void mainAccountAuth(Reply<void> reply, std::string op, bool rememberMe) override;
    void mainAccountAuthCancel(Reply<void> reply) override;
    void mainAccountAuthResult(Reply<std::string> reply) override;
    void mainHttpRequest(Reply<void> reply, std::string url, std::string method, std::optional<std::string> body,
                         std::string header) override;
    void mainGetHttpStatus(Reply<std::optional<std::string>> reply, std::string url) override;

    // Peers, peer lists and caches.
    void mainGetFav(Reply<std::vector<std::string>> reply) override;
    void mainStoreFav(Reply<void> reply, std::vector<std::string> favs) override;
    void mainGetLastRemoteId(Reply<std::string> reply) override;
    void mainLoadRecentPeers(Reply<void> reply) override;
    void mainLoadFavPeers(Reply<void> reply) override;
    void mainLoadLanPeers(Reply<void> reply) override;
    void mainDiscover(Reply<void> reply) override;
    void mainRemoveDiscovered(Reply<void> reply, std::string id) override;
    void mainWol(Reply<void> reply, std::string id) override;
    void queryOnlines(Reply<void> reply, std::vector<std::string> ids) override;
    void mainLoadRecentPeersForAb(Reply<std::string> reply, std::string filter) override;
    void mainGetNewStoredPeers(Reply<std::string> reply) override;
    void mainPeerExists(Reply<bool> reply, std::string id) override;
    void mainPeerHasPassword(Reply<bool> reply, std::string id) override;
    void mainForgetPassword(Reply<void> reply, std::string id) override;
    void mainRemovePeer(Reply<void> reply, std::string id) override;
    void mainSetPeerAlias(Reply<void> reply, std::string id, std::string alias) override;
    void mainGetPeerOption(Reply<std::string> reply, std::string id, std::string key) override;
    SyncResult<std::string> mainGetPeerOptionSync(std::string id, std::string key) override;
    void mainSetPeerOption(Reply<void> reply, std::string id, std::string key, std::string value) override;
    SyncResult<std::string> mainGetPeerUiOptionSync(std::string id, std::string k) override;
    vorn_common::Status mainSetPeerUiOptionSync(std::string id, std::string k, std::string v) override;
    SyncResult<std::string> mainGetPeerSync(std::string id) override;
    void mainHandleRelayId(Reply<std::string> reply, std::string id) override;
    void mainSaveAb(Reply<void> reply, std::string json) override;
    void mainLoadAb(Reply<std::string> reply) override;
    void mainClearAb(Reply<void> reply) override;
    void mainSaveGroup(Reply<void> reply, std::string json) override;
    void mainLoadGroup(Reply<std::string> reply) override;
    void mainClearGroup(Reply<void> reply) override;

    // Platform, displays, devices and media.
    SyncResult<bool> mainIsCanScreenRecording(bool prompt) override;
    SyncResult<bool> mainIsProcessTrusted(bool prompt) override;
    SyncResult<bool> mainIsCanInputMonitoring(bool prompt) override;
    SyncResult<std::string> mainGetDisplays() override;
    SyncResult<std::string> mainGetMainDisplay() override;
    SyncResult<bool> mainCurrentIsWayland() override;
    SyncResult<int32_t> getDoubleClickTime() override;
    SyncResult<int32_t> getNextTextureKey() override;
    SyncResult<bool> isSupportMultiUiSession(std::string version) override;
    SyncResult<bool> mainHasGpuTextureRender() override;
    SyncResult<bool> mainGetUseTextureRender() override;
    SyncResult<bool> mainHasHwcodec() override;
    SyncResult<bool> mainHasVram() override;
    void mainCheckHwcodec(Reply<void> reply) override;
    SyncResult<std::string> mainSupportedHwdecodings() override;
    SyncResult<std::string> mainSupportedPrivacyModeImpls() override;
    SyncResult<std::string> mainDefaultPrivacyModeImpl() override;
    SyncResult<std::string> mainGetInputSource() override;
    SyncResult<std::string> mainSupportedInputSource() override;
    vorn_common::Status mainInitInputSource() override;
    void mainSetInputSource(Reply<void> reply, SessionId sessionId, std::string value) override;
    SyncResult<std::string> mainGetPrinterNames() override;
    void mainGetSoundInputs(Reply<std::vector<std::string>> reply) override;
    SyncResult<bool> mainAudioSupportLoopback() override;
    SyncResult<bool> mainHasFileClipboard() override;
    SyncResult<bool> mainHideDock() override;
    SyncResult<bool> mainIsShareRdp() override;
    void mainSetShareRdp(Reply<void> reply, bool enable) override;
    void mainSupportRemoveWallpaper(Reply<bool> reply) override;
    void mainTestWallpaper(Reply<void> reply, uint64_t second) override;
    void mainHandleWaylandScreencastRestoreToken(Reply<std::string> reply, std::string key, std::string value) override;
    SyncResult<std::string> mainVideoSaveDirectory(bool root) override;
    void mainCheckMouseTime(Reply<void> reply) override;
    void mainGetMouseTime(Reply<double> reply) override;

    // Plugins.
    SyncResult<bool> pluginFeatureIsEnabled() override;
    SyncResult<bool> pluginIsEnabled(std::string id) override;
    vorn_common::Status pluginEnable(std::string id, bool v) override;
    SyncResult<std::optional<std::string>> pluginGetSharedOption(std::string id, std::string key) override;
    SyncResult<std::optional<std::string>> pluginGetSessionOption(std::string id, std::string peer,
                                                                  std::string key) override;
    void pluginListReload(Reply<void> reply) override;
    void pluginSyncUi(Reply<void> reply, std::string syncTo) override;
    void pluginInstall(Reply<void> reply, std::string id, bool b) override;
    void pluginEvent(Reply<void> reply, std::string id, std::string peer, std::vector<uint8_t> event) override;
    bool nativeUiInvoke(int64_t handle, int32_t code, const std::string& text, int64_t userData) override;
    // Blocks until the plugins' native-UI steps due by now have posted (tests).
    void drainNativeUi() { m_nativeUiTimeline.drain(); }

    SyncResult<int64_t> versionToNumber(std::string v) override;

    // Sessions: lifecycle, login and one-shot commands.
    SyncResult<std::string> sessionAddSync(SessionId sessionId, std::string id, bool isFileTransfer, bool isViewCamera,
                                           bool isPortForward, bool isRdp, std::string switchUuid, bool forceRelay,
                                           std::string password, bool isSharedPassword,
                                           std::optional<std::string> connToken) override;
    SyncResult<std::string> sessionAddExistedSync(std::string id, SessionId sessionId, std::vector<int32_t> displays,
                                                  bool isViewCamera) override;
    void sessionStart(StreamSink<SessionStreamItem> sink, SessionId sessionId, std::string id) override;
    void sessionStartWithDisplays(StreamSink<SessionStreamItem> sink, SessionId sessionId, std::string id,
                                  std::vector<int32_t> displays) override;
    void sessionClose(Reply<void> reply, SessionId sessionId) override;
    void sessionReconnect(Reply<void> reply, SessionId sessionId, bool forceRelay) override;
    void sessionLogin(Reply<void> reply, SessionId sessionId, std::string osUsername, std::string osPassword,
                      std::string password, bool remember) override;
    void sessionSend2Fa(Reply<void> reply, SessionId sessionId, std::string code, bool trustThisDevice) override;
    void sessionSendSelectedSessionId(Reply<void> reply, SessionId sessionId, std::string sid) override;
    void sessionGetRemember(Reply<std::optional<bool>> reply, SessionId sessionId) override;
    SyncResult<bool> sessionGetEnableTrustedDevices(SessionId sessionId) override;
    SyncResult<std::optional<std::string>> sessionGetConnToken(SessionId sessionId) override;
    void sessionInputOsPassword(Reply<void> reply, SessionId sessionId, std::string value) override;
    void sessionOnWaitingForImageDialogShow(Reply<void> reply, SessionId sessionId) override;
    void sessionCtrlAltDel(Reply<void> reply, SessionId sessionId) override;

    // Forwarded ports of port-forward sessions, and their RDP button.
    void sessionAddPortForward(Reply<void> reply, SessionId sessionId, int32_t localPort, std::string remoteHost,
                               int32_t remotePort) override;
    void sessionRemovePortForward(Reply<void> reply, SessionId sessionId, int32_t localPort) override;
    void sessionNewRdp(Reply<void> reply, SessionId sessionId) override;
    void hostStopSystemKeyPropagate(Reply<void> reply, bool stopped) override;
    void sessionLockScreen(Reply<void> reply, SessionId sessionId) override;
    void sessionRestartRemoteDevice(Reply<void> reply, SessionId sessionId) override;
    void sessionSwitchSides(Reply<void> reply, SessionId sessionId) override;
    void sessionElevateDirect(Reply<void> reply, SessionId sessionId) override;
    void sessionElevateWithLogon(Reply<void> reply, SessionId sessionId, std::string username,
                                 std::string password) override;
    void sessionSendNote(Reply<void> reply, SessionId sessionId, std::string note) override;
    SyncResult<std::string> sessionGetAuditServerSync(SessionId sessionId, std::string typ) override;
    SyncResult<std::optional<std::string>> sessionGetCommonSync(SessionId sessionId, std::string key,
                                                                std::string param) override;
    SyncResult<uint64_t> peerGetSessionsCount(std::string id, int32_t connType) override;

    // Sessions: displays, frames, textures, views, quality, recording and screenshots.
    const uint8_t* sessionGetRgba(const std::string& sessionId, int32_t display) override;
    SyncResult<uint64_t> sessionGetRgbaSize(SessionId sessionId, uint64_t display) override;
    vorn_common::Status sessionNextRgba(SessionId sessionId, uint64_t display) override;
    vorn_common::Status sessionRegisterPixelbufferTexture(SessionId sessionId, uint64_t display, uint64_t ptr) override;
    vorn_common::Status sessionRegisterGpuTexture(SessionId sessionId, uint64_t display, uint64_t ptr) override;
    void sessionSwitchDisplay(Reply<void> reply, bool isDesktop, SessionId sessionId,
                              std::vector<int32_t> value) override;
    void sessionSetSize(Reply<void> reply, SessionId sessionId, uint64_t display, uint64_t width,
                        uint64_t height) override;
    void sessionRefresh(Reply<void> reply, SessionId sessionId, uint64_t display) override;
    void sessionRequestNewDisplayInitMsgs(Reply<void> reply, SessionId sessionId, uint64_t display) override;
    void sessionChangeResolution(Reply<void> reply, SessionId sessionId, int32_t display, int32_t width,
                                 int32_t height) override;
    void sessionToggleVirtualDisplay(Reply<void> reply, SessionId sessionId, int32_t index, bool on) override;
    void sessionTogglePrivacyMode(Reply<void> reply, SessionId sessionId, std::string implKey, bool on) override;
    void sessionAlternativeCodecs(Reply<std::string> reply, SessionId sessionId) override;
    void sessionChangePreferCodec(Reply<void> reply, SessionId sessionId) override;
    void sessionGetViewStyle(Reply<std::optional<std::string>> reply, SessionId sessionId) override;
    void sessionSetViewStyle(Reply<void> reply, SessionId sessionId, std::string value) override;
    void sessionGetScrollStyle(Reply<std::optional<std::string>> reply, SessionId sessionId) override;
    void sessionSetScrollStyle(Reply<void> reply, SessionId sessionId, std::string value) override;
    void sessionGetImageQuality(Reply<std::optional<std::string>> reply, SessionId sessionId) override;
    void sessionSetImageQuality(Reply<void> reply, SessionId sessionId, std::string value) override;
    void sessionGetCustomImageQuality(Reply<std::optional<std::vector<int32_t>>> reply, SessionId sessionId) override;
    void sessionSetCustomImageQuality(Reply<void> reply, SessionId sessionId, int32_t value) override;
    void sessionSetCustomFps(Reply<void> reply, SessionId sessionId, int32_t fps) override;
    SyncResult<std::optional<std::string>> sessionGetDisplaysAsIndividualWindows(SessionId sessionId) override;
    void sessionSetDisplaysAsIndividualWindows(Reply<void> reply, SessionId sessionId, std::string value) override;
    SyncResult<std::optional<std::string>> sessionGetUseAllMyDisplaysForTheRemoteSession(SessionId sessionId) override;
    void sessionSetUseAllMyDisplaysForTheRemoteSession(Reply<void> reply, SessionId sessionId,
                                                       std::string value) override;
    SyncResult<bool> sessionIsMultiUiSession(SessionId sessionId) override;
    SyncResult<bool> sessionGetIsRecording(SessionId sessionId) override;
    void sessionRecordScreen(Reply<void> reply, SessionId sessionId, bool start) override;
    void sessionTakeScreenshot(Reply<void> reply, SessionId sessionId, uint64_t display) override;
    void sessionHandleScreenshot(Reply<std::string> reply, SessionId sessionId, std::string action) override;

    // Sessions: per-peer options, toggles and the keyboard mode.
    void sessionGetOption(Reply<std::optional<std::string>> reply, SessionId sessionId, std::string arg) override;
    void sessionPeerOption(Reply<void> reply, SessionId sessionId, std::string name, std::string value) override;
    void sessionGetPeerOption(Reply<std::string> reply, SessionId sessionId, std::string name) override;
    void sessionGetToggleOption(Reply<std::optional<bool>> reply, SessionId sessionId, std::string arg) override;
    SyncResult<bool> sessionGetToggleOptionSync(SessionId sessionId, std::string arg) override;
    void sessionToggleOption(Reply<void> reply, SessionId sessionId, std::string value) override;
    void sessionGetKeyboardMode(Reply<std::optional<std::string>> reply, SessionId sessionId) override;
    void sessionSetKeyboardMode(Reply<void> reply, SessionId sessionId, std::string value) override;
    SyncResult<bool> sessionIsKeyboardModeSupported(SessionId sessionId, std::string mode) override;
    SyncResult<std::optional<std::string>> sessionGetReverseMouseWheelSync(SessionId sessionId) override;
    void sessionSetReverseMouseWheel(Reply<void> reply, SessionId sessionId, std::string value) override;
    void sessionGetTrackpadSpeed(Reply<std::optional<int32_t>> reply, SessionId sessionId) override;
    void sessionSetTrackpadSpeed(Reply<void> reply, SessionId sessionId, int32_t value) override;
    void sessionSetUiOption(Reply<void> reply, SessionId sessionId, std::string k, std::string v) override;

    // Sessions: input, the current session and the answer to a print job.
    vorn_common::Status sessionEnterOrLeave(SessionId sessionId, bool enter) override;
    void sessionHandleUiKeyEvent(Reply<void> reply, SessionId sessionId, std::string character, int32_t usbHid,
                                 int32_t lockModes, bool downOrUp) override;
    void sessionHandleUiRawKeyEvent(Reply<void> reply, SessionId sessionId, std::string name, int32_t platformCode,
                                    int32_t positionCode, int32_t lockModes, bool downOrUp) override;
    void sessionInputKey(Reply<void> reply, SessionId sessionId, std::string name, bool down, bool press, bool alt,
                         bool ctrl, bool shift, bool command) override;
    void sessionInputString(Reply<void> reply, SessionId sessionId, std::string value) override;
    void sessionSendMouse(Reply<void> reply, SessionId sessionId, std::string msg) override;
    void sessionSendPointer(Reply<void> reply, SessionId sessionId, std::string msg) override;
    void setCurSessionId(Reply<void> reply, SessionId sessionId) override;
    void sessionPrinterResponse(Reply<void> reply, SessionId sessionId, int32_t id, std::string path,
                                std::string printerName) override;

    // Sessions: chat and voice calls with the peer's user.
    void sessionSendChat(Reply<void> reply, SessionId sessionId, std::string text) override;
    void sessionRequestVoiceCall(Reply<void> reply, SessionId sessionId) override;
    void sessionCloseVoiceCall(Reply<void> reply, SessionId sessionId) override;

    // Sessions: file transfer (listings of both sides, jobs, removal, renaming, directories).
    void sessionGetPlatform(Reply<std::string> reply, SessionId sessionId, bool isRemote) override;
    void sessionReadLocalDirSync(Reply<std::string> reply, SessionId sessionId, std::string path,
                                 bool showHidden) override;
    void sessionReadLocalEmptyDirsRecursiveSync(Reply<std::string> reply, SessionId sessionId, std::string path,
                                                bool includeHidden) override;
    void sessionReadRemoteDir(Reply<void> reply, SessionId sessionId, std::string path, bool includeHidden) override;
    void sessionReadRemoteEmptyDirsRecursiveSync(Reply<void> reply, SessionId sessionId, std::string path,
                                                 bool includeHidden) override;
    void sessionReadDirToRemoveRecursive(Reply<void> reply, SessionId sessionId, int32_t actId, std::string path,
                                         bool isRemote, bool showHidden) override;
    void sessionRemoveFile(Reply<void> reply, SessionId sessionId, int32_t actId, std::string path, int32_t fileNum,
                           bool isRemote) override;
    void sessionRemoveAllEmptyDirs(Reply<void> reply, SessionId sessionId, int32_t actId, std::string path,
                                   bool isRemote) override;
    void sessionCreateDir(Reply<void> reply, SessionId sessionId, int32_t actId, std::string path,
                          bool isRemote) override;
    void sessionRenameFile(Reply<void> reply, SessionId sessionId, int32_t actId, std::string path, std::string newName,
                           bool isRemote) override;
    void sessionSendFiles(Reply<void> reply, SessionId sessionId, int32_t actId, std::string path, std::string to,
                          int32_t fileNum, bool includeHidden, bool isRemote, bool isDir) override;
    void sessionAddJob(Reply<void> reply, SessionId sessionId, int32_t actId, std::string path, std::string to,
                       int32_t fileNum, bool includeHidden, bool isRemote) override;
    void sessionResumeJob(Reply<void> reply, SessionId sessionId, int32_t actId, bool isRemote) override;
    void sessionCancelJob(Reply<void> reply, SessionId sessionId, int32_t actId) override;
    void sessionSetConfirmOverrideFile(Reply<void> reply, SessionId sessionId, int32_t actId, int32_t fileNum,
                                       bool needOverride, bool remember, bool isUpload) override;

    // The test control of the simulated peers.
    std::string peerControl(const std::string& command) override;
    // Waits until the peers, the worker and the sessions' own work have nothing left to do now (tests).
    void settleSessions();

    // The peer-store function of a successful login: remembers the peer (its password only when
    // `password` is given, with its hash) and lists it among the new stored peers. A password
    // stored posts "sync_peer_hash_password_to_personal_ab" {"id", "hash"} to the main window.
    vorn_common::Status rememberPeerLogin(const std::string& id, std::optional<std::string> password,
                                          const state::PeerInfo& info);

    // Blocks until the worker ran everything posted before this call (tests and shutdown).
    void drainWork();

  private:
    std::shared_ptr<session::Session> session(const SessionId& id) const { return m_sessions.find(id); }
    // The session's simulated peer, none when its peer ID does not exist.
    std::shared_ptr<peer::SimPeer> peerOf(const session::Session& s) const { return m_network.find(s.peerId()); }
    // Answers the error of an unknown session; false then.
    template <class T>
    bool live(Reply<T>& reply, const std::shared_ptr<session::Session>& s) {
        if (!s) reply.error(kBadArgumentCode, std::string(reply.operation()) + ": no such session");
        return s != nullptr;
    }
    // Sends a request that the peer answers; the reply follows its answer.
    void requestAnswered(Reply<void> reply, const SessionId& id,
                         const std::function<peer::PeerRequest(peer::Done done)>& make);
    // The file side of a live file-transfer session (logged in, when `remote`); none, with the
    // error answered, otherwise.
    session::SessionFiles* filesOf(Reply<void>& reply, const std::shared_ptr<session::Session>& s, bool remote);
    void startTransfer(Reply<void> reply, SessionId sessionId, const session::TransferRequest& request);
    // One step of a file job that ends in that job's "job_done" or "job_error" for file
    // `fileNum`: sent to the peer as `toPeer`, or run here as `here` on the session's transfer
    // thread.
    struct FileStep {
        int32_t job = 0;
        int32_t fileNum = 0;
        peer::PeerRequest toPeer;
        std::function<vorn_common::Status()> here;
    };
    // Answers the call once the session's file side is there, then carries out `step` on the
    // peer (`isRemote`) or on this machine.
    void runFileStep(Reply<void> reply, const SessionId& sessionId, bool isRemote, FileStep step);
    // Sends a request that needs no answer from the peer.
    void requestPlain(Reply<void> reply, const SessionId& id, peer::PeerRequest request);
    void startSession(StreamSink<SessionStreamItem> sink, const SessionId& id, const std::string& peerId);
    // What a new session needs from the core.
    session::SessionServices sessionServices();
    // The fixture's forwards of each peer without stored ones, stored once (on the worker).
    void seedPortForwards();
    // The fixture's recent peers that the store does not hold yet, stored as remembered logins.
    void seedRecentPeers();
    // The fixture's account, stored as a login stores it.
    void seedAccount();
    // Posts a session event to the session of `peer` that `window` shows, else to that window.
    void postToCallingSession(int64_t window, const std::string& peer, const std::string& eventJson);
    // Stores a per-peer setting of a live session after checking it against `allowed`.
    void storeSetting(Reply<void> reply, const SessionId& id, const std::string& key, std::string value,
                      std::initializer_list<std::string_view> allowed);
    void answerSetting(Reply<std::optional<std::string>> reply, const SessionId& id, const std::string& key);
    std::string userDefault(const std::string& key);
    bool copyImage(const std::vector<uint8_t>& png);

    std::string peerListEvent(const char* name, const std::vector<state::PeerRecord>& peers);
    // The salt of a peer's password hash: its fixture's, else its ID.
    std::string saltOf(const std::string& peerId) const;
    // The proxy of HTTP requests and downloads: the service's, as last read.
    state::ProxySettings proxy();
    void refreshMirrors();
    std::string machineUuid();
    void setOnce(std::optional<std::string>& slot, std::string value);
    // Answers the service's configuration value `name` (from the worker).
    void answerConfig(Reply<std::string> reply, const char* name);
    void fetchTime(Reply<void> reply, vorn_common::Result<int64_t> (state::ServiceClient::*read)(),
                   std::atomic<double>& into);
    // The account server as the global option "api-server" gives it, without a trailing "/".
    std::string apiServer();
    // {"id", "uuid", "deviceInfo"} of this machine for the account server.
    nlohmann::json loginIdentity();
    // The downloads, made (with `create`) at the first one in a new private directory; null when
    // there are none yet or the directory cannot be made.
    state::Downloads* downloads(bool create);
    // Posts `task` (given the reply) to the worker.
    template <class T, class F>
    void later(Reply<T> reply, F task) {
        m_worker.post([reply = std::move(reply), task = std::move(task)]() mutable { task(reply); });
    }
    // The value to store for a global option: the secret keys ("2fa", "bot") in stored-secret form.
    std::string storedGlobalValue(const std::string& key, const std::string& value);
    std::optional<std::string> openedGlobalSecret(const std::string& key);

    vorn_common::config::Store& m_store;
    CoreSetup m_setup;
    std::filesystem::path m_dir;
    state::StoredSecretCodec m_codec;
    state::LocalSettings m_local;
    state::SharedJsonFile m_userDefaults;
    state::SecretStore m_secrets;
    state::PeerStore m_peers;
    state::SealedCache m_abCache;
    state::SealedCache m_groupCache;
    state::JobCounter m_jobs;
    state::EventRouter m_events;
    state::BuildProfile m_profile;
    state::PlatformFacts m_facts;
    state::PluginHost m_plugins;
    state::NativeUiCallbacks m_nativeUiCallbacks;
    state::TwoFactorSetup m_twoFactor;
    state::ServiceClient m_service;

    std::mutex m_stateMutex;  // guards the members below
    std::optional<std::string> m_deviceId, m_deviceName, m_homeDir;
    bool m_initDone = false;
    std::string m_unlockPin;
    std::optional<state::ProxySettings> m_proxy;
    std::string m_changeIdStatus;
    uint64_t m_changeIdSerial = 0;
    std::set<std::string> m_removedLanPeers;
    std::filesystem::path m_downloadDir;
    std::optional<std::string> m_inputSource;  // none: the default
    std::string m_currentSession;              // the session ID as text; empty before any
    // Per window: whether the user interface asked to keep system keys from acting on this
    // machine (host_stop_system_key_propagate). The stand-in captures no keys; the value is kept.
    std::map<int64_t, bool> m_systemKeysStopped;

    std::atomic<double> m_mouseTime{0};
    std::atomic<double> m_clickTime{0};
    std::atomic<int32_t> m_textureKey{0};

    // The sessions and their peers. The sessions go before the peers they talk to, the peers
    // before the sandboxes made for them.
    jobs::UnfinishedJobs m_unfinishedJobs;
    peer::SeededSandboxes m_sandboxes;
    TextureSlots m_textures;
    peer::PeerNetwork m_network;
    session::PeerOptionStore m_peerOptions;
    session::SessionSettings m_settings;
    session::SessionRegistry m_sessions;
    // The connection manager's clients: it goes before the simulated clients that call it.
    std::shared_ptr<cm::ConnectionManager> m_cm;
    // The plugins' requests to the main window, on the peers' clock.
    plugins::NativeUiTimeline m_nativeUiTimeline;

    // Declared after what their threads use, so they stop first.
    state::GlobalOptions m_options;
    state::ProviderLogin m_providerLogin;
    std::unique_ptr<state::HttpRequests> m_http;
    std::unique_ptr<state::Downloads> m_downloads;
    std::unique_ptr<state::AccountLogin> m_accountLogin;
    state::Worker m_worker;
};

// Dotted versions as numbers that order like the versions: each of up to four parts takes three
// decimal digits (so "1.2.10" is 1002010000 and later than "1.2.9").
int64_t versionNumber(const std::string& version);

// The text every operation that this platform cannot carry out answers.
inline constexpr const char* kNotSupported = "not supported on this platform";

}  // namespace quillmar::core
