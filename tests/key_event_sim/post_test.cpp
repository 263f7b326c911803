/*
 * Drives post_sim_event against a recording backend and checks what reaches it. The posting
 * target, a tap plus a source, lives outside the fixture, so a test sets it before posting and
 * TearDown clears it again. Posting hands nothing back to its caller, so the tests read the
 * outcome from the backend: the recorded posts show what went out, and the creation counts show
 * whether an event was even attempted.
 */
#include "libs/key_event_sim/src/post.h"

#include "platform/events/backend.h"
#include "platform/events/recording_backend.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Names the enumeration's values by number in test names.
namespace platform::events {
// GoogleTest finds this overload by argument-dependent lookup, so it has to sit in the
// enumeration's own namespace.
void PrintTo(Tap value, std::ostream* os) { *os << static_cast<int>(value); }
}  // namespace platform::events

namespace {

using namespace key_event_sim;
namespace ev = platform::events;
using ev::Creation;

class Posting : public ::testing::Test {
  protected:
    void SetUp() override { ev::install_backend(rec); }
    void TearDown() override {
        // The target outlives a test, so without this a later test would start with the source of
        // an earlier one.
        clear_posting_target();
        ev::install_backend(nullptr);
    }

    // Sources count here as well as events. A test that has already made a source must therefore
    // compare with an earlier total and not with zero.
    std::size_t requests() const {
        std::size_t n = 0;
        for (Creation c : {Creation::CombinedSessionSource, Creation::HidSystemSource, Creation::EmptyEvent,
                           Creation::KeyboardEvent, Creation::MouseEvent, Creation::ScrollEvent})
            n += rec->creation_requests(c);
        return n;
    }

    // The order matters: the tap test checks the recorded posts by index against this sequence.
    void post_one_of_each() {
        post_sim_event(PressKey{MacKey::A});
        post_sim_event(ReleaseKey{SimRawKey{4, 0x38}});
        post_sim_event(PressButton{SimButton::Left});
        post_sim_event(MoveMouse{1, 1});
        post_sim_event(ScrollWheel{1, 1});
    }

    std::shared_ptr<ev::RecordingBackend> rec = std::make_shared<ev::RecordingBackend>();
};

TEST_F(Posting, WithoutATargetNothingIsCreatedOrPosted) {
    post_one_of_each();
    EXPECT_EQ(requests(), 0u);
    EXPECT_TRUE(rec->posted().empty());
}

TEST_F(Posting, ATapWithoutASourceStaysOff) {
    // A null source makes the whole target count as unset, even though the tap is valid.
    set_posting_target(ev::Tap::Hid, nullptr);
    post_one_of_each();
    EXPECT_EQ(requests(), 0u);
    EXPECT_TRUE(rec->posted().empty());
}

class PostingToTap : public Posting, public ::testing::WithParamInterface<ev::Tap> {};

TEST_P(PostingToTap, PostsEachEventOnceToTheConfiguredTapFromTheConfiguredSource) {
    rec->set_pointer_location({50, 60});
    set_posting_target(GetParam(), ev::create_source(ev::SourceState::HidSystem));
    post_one_of_each();
    post_sim_event(ReleaseButton{SimButton::Right});
    auto posted = rec->posted();
    const std::vector<ev::EventType> types = {ev::EventType::KeyDown,       ev::EventType::KeyUp,
                                              ev::EventType::LeftMouseDown, ev::EventType::MouseMoved,
                                              ev::EventType::ScrollWheel,   ev::EventType::RightMouseUp};
    // This has to stop the test on a mismatch, because the code below indexes posted up to 5.
    ASSERT_EQ(posted.size(), types.size());
    for (std::size_t i = 0; i < types.size(); ++i) {
        EXPECT_EQ(posted[i].tap, GetParam()) << i;
        EXPECT_EQ(posted[i].event.type, types[i]) << i;
        EXPECT_EQ(posted[i].event.source, ev::SourceState::HidSystem) << i;
    }
    EXPECT_EQ(posted[0].event.keycode, 0x00);
    EXPECT_EQ(posted[1].event.keycode, 0x38);
    // A button event carries no position of its own, so it takes the pointer location set above,
    // while the move keeps its own 1, 1.
    EXPECT_EQ(posted[2].event.location, (ev::Point{50, 60}));
    EXPECT_EQ(posted[3].event.location, (ev::Point{1, 1}));
    EXPECT_EQ(posted[4].event.wheels, (std::array<int32_t, 3>{1, 1, 0}));
    EXPECT_EQ(posted[5].event.location, (ev::Point{50, 60}));
}

INSTANTIATE_TEST_SUITE_P(EveryTap, PostingToTap,
                         ::testing::Values(ev::Tap::Hid, ev::Tap::Session, ev::Tap::AnnotatedSession),
                         [](const auto& info) { return "tap" + std::to_string(static_cast<int>(info.param)); });

TEST_F(Posting, AnEventThatCannotBeMadeIsDroppedSilently) {
    set_posting_target(ev::Tap::Session, ev::create_source(ev::SourceState::CombinedSession));
    // Three different failures follow: the platform refuses the event, the key has no code, and
    // the button is not supported.
    rec->set_failing(Creation::KeyboardEvent);
    quillmar::testing::LogCapture capture;
    post_sim_event(PressKey{MacKey::A});
    post_sim_event(PressKey{CodelessKey::F21});
    post_sim_event(PressButton{SimButton::Other});
    EXPECT_TRUE(rec->posted().empty());
    EXPECT_TRUE(capture.records().empty());
    // The same press now goes through, which shows that the earlier failures left the target in
    // place.
    rec->set_failing(Creation::KeyboardEvent, false);
    post_sim_event(PressKey{MacKey::A});
    EXPECT_EQ(rec->posted().size(), 1u);
}

TEST_F(Posting, ClearingTheTargetTurnsPostingOff) {
    set_posting_target(ev::Tap::Session, ev::create_source(ev::SourceState::CombinedSession));
    clear_posting_target();
    // Making the target's source has already raised the count, so the baseline is taken after
    // that.
    const auto before = requests();
    post_one_of_each();
    EXPECT_EQ(requests(), before);
    EXPECT_TRUE(rec->posted().empty());
}

}  // namespace
