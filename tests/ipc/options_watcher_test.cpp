/*
 * Checks which signals follow from a change of options. Most tests take options_snapshot, change
 * the configuration, hand the old snapshot to on_options_changed and then look at the restart
 * flags, the log or the stored voice call device. The snapshot has to come before the change,
 * since the comparison is against the options in force at the call. The last test calls the
 * privacy mode switch directly and reads the recorded hook events.
 */
#include <string>

#include <gtest/gtest.h>

#include "libs/vorn_common/src/config/options.h"
#include "libs/vorn_common/src/config/servers.h"
#include "libs/vorn_common/src/config/sync.h"
#include "src/ipc/options_watcher.h"
#include "src/rendezvous_mediator/rendezvous_mediator.h"
#include "src/server/audio_service.h"
#include "tests/ipc/recording_hooks.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_home.h"

namespace quillmar::ipc {
namespace {

namespace cfg = vorn_common::config;
using quillmar::testing::LogCapture;
using vorn_common::log::Level;

// Members are constructed in declaration order and destroyed in reverse, so home_ outlives both
// fresh_ and hooks_.
class Watcher : public ::testing::Test {
  protected:
    // Reads the first of the two restart flags; MediatorOption checks the second as well.
    bool mediator_restarted() { return rendezvous_mediator::mediator_restart_flags().first.load(); }

    quillmar::testing::TempHome home_;
    testing::FreshServiceState fresh_;
    testing::RecordingHooks hooks_;
};

TEST_F(Watcher, NothingMovedSignalsNothing) {
    // Set before the snapshot, so a watched option has a value but does not differ; only
    // "unwatched" moves afterwards.
    cfg::config_set_option("stop-service", "Y");
    const auto before = options_snapshot();
    cfg::config_set_option("unwatched", "1");
    LogCapture capture;
    on_options_changed(before, hooks_);
    EXPECT_FALSE(mediator_restarted());
    EXPECT_FALSE(server::audio_restart_flag().load());
    EXPECT_TRUE(capture.records().empty());
}

class MediatorOption : public Watcher, public ::testing::WithParamInterface<std::string> {};

TEST_P(MediatorOption, RestartsTheMediator) {
    const auto before = options_snapshot();
    // The same text is used for each option, even stop-service: a difference from the snapshot is
    // enough, whatever the value means.
    cfg::config_set_option(GetParam(), "changed.example");
    LogCapture capture;
    on_options_changed(before, hooks_);
    EXPECT_TRUE(mediator_restarted());
    EXPECT_TRUE(rendezvous_mediator::mediator_restart_flags().second.load());
    // Exactly one line is expected, so a single change must not announce the restart twice.
    EXPECT_EQ(capture.lines("libquillmar::rendezvous_mediator", Level::Info),
              std::vector<std::string>{"server restart"});
    EXPECT_FALSE(server::audio_restart_flag().load());
}

INSTANTIATE_TEST_SUITE_P(Watched, MediatorOption,
                         ::testing::Values("stop-service", "allow-websocket", "api-server",
                                           "custom-rendezvous-server"));

TEST_F(Watcher, ReorderingTheServerListIsAChange) {
    cfg::set_serial(4);
    cfg::config_set_option("rendezvous-servers", "a.example,b.example");
    const auto before = options_snapshot();
    // The same two names in swapped order: a comparison that ignored order would miss this.
    cfg::config_set_option("rendezvous-servers", "b.example,a.example");
    on_options_changed(before, hooks_);
    EXPECT_TRUE(mediator_restarted());
}

TEST_F(Watcher, StopServiceAndAudioInputInOneChangeGiveBothLinesRendezvousFirst) {
    const auto before = options_snapshot();
    // Both options move in one call, so a single pass of the watcher has to raise both signals.
    cfg::set_options({{"stop-service", "Y"}, {"audio-input", "mic"}});
    LogCapture capture;
    on_options_changed(before, hooks_);
    EXPECT_TRUE(mediator_restarted());
    EXPECT_TRUE(server::audio_restart_flag().load());
    std::vector<std::string> lines;
    // Target and message are joined into one list so that the order across the two log targets can
    // be compared.
    for (const auto& r : capture.records()) lines.push_back(r.target + ": " + r.message);
    EXPECT_EQ(lines, (std::vector<std::string>{"libquillmar::rendezvous_mediator: server restart",
                                               "libquillmar::server::audio_service: restart the audio service, "
                                               "freezing now..."}));
}

TEST_F(Watcher, VoiceCallInputMovedToTheEmptyTextIsStoredAsTheDevice) {
    cfg::config_set_option("voice-call-input", "mic 1");
    const auto before = options_snapshot();
    cfg::config_set_option("voice-call-input", "");
    on_options_changed(before, hooks_);
    // The optional must hold an empty string: clearing the option still stores a device, which
    // differs from having none.
    EXPECT_EQ(server::get_voice_call_input_device(), std::optional<std::string>(""));
    EXPECT_FALSE(mediator_restarted());
}

TEST_F(Watcher, AStoredChangeThatAnOverrideMasksIsNoChange) {
    // In place before the snapshot, so the old and the new reading both give the fixed address.
    cfg::override_settings().replace({{"api-server", "https://fixed.example"}});
    const auto before = options_snapshot();
    // Edits the stored record itself. The watcher must compare effective values, which the
    // override keeps equal although the stored one changed.
    auto records = cfg::get_config2();
    records.options["api-server"] = "https://other.example";
    cfg::set_config2(std::move(records));
    on_options_changed(before, hooks_);
    EXPECT_FALSE(mediator_restarted());
}

// A map without the key must not reach the hooks at all; with it, the hook receives the mapped
// value, here impl-a.
TEST_F(Watcher, PrivacyModeIsSwitchedOnlyWhenTheMapNamesIt) {
    switch_privacy_mode_impl({{"other", "x"}}, hooks_);
    EXPECT_TRUE(hooks_.events.empty());
    switch_privacy_mode_impl({{"privacy-mode-impl-key", "impl-a"}}, hooks_);
    EXPECT_EQ(hooks_.events, std::vector<std::string>{"privacy-impl impl-a"});
}

}  // namespace
}  // namespace quillmar::ipc
