// The address-book model's changes whose window goes while the server has not answered yet: each
// ends on its late answer without touching the model, its books or the cache again.

#include "ui/models/ab_model.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/ui/models/ab_model_fixture.h"

namespace {

using namespace quillmar;
using namespace quillmar::testing::ab_test;
namespace accounts = quillmar::testing::accounts;

// One change of the current book, with the request that it sends first.
struct LateChangeRow {
    std::string label;
    // The change's request, which the server answers late.
    std::string path;
    // Gets the model as a reference that goes stale while the task is suspended, which is the very
    // situation under test.
    std::function<QCoro::Task<bool>(model::AbModel&)> change;
};

// GoogleTest would otherwise print the row's raw bytes in its messages.
void PrintTo(const LateChangeRow& row, std::ostream* out) { *out << row.label; }

class ChangesOutlivingTheirModel : public AbModelTest, public ::testing::WithParamInterface<LateChangeRow> {};

TEST_P(ChangesOutlivingTheirModel, EndOnTheLateAnswerWithoutAFollowUp) {
    pull();
    const std::string path = GetParam().path;
    serveFaults({accounts::delayed(path, 300)});
    // Both counts are taken after the first pull and the swap of the fixture, so any growth can
    // only come from the change itself.
    const size_t saves = script.callsOf("main_save_ab").size();
    const size_t pulls = requestsTo("/api/ab/peers").size();
    auto outcome = quillmar::testing::start(GetParam().change(ab()));
    // The session may go only once the server holds the request. Released earlier, the change
    // might end before sending, and no late answer would ever reach it.
    ASSERT_TRUE(quillmar::testing::waitUntil([&] { return !requestsTo(path).empty(); }, 10000));
    const std::weak_ptr<model::FFI> gone = ffi;
    ffi.reset();
    // Proves that nothing else owns the session, the suspended change included. If the change kept
    // it alive, the rest of the test would show nothing.
    ASSERT_TRUE(gone.expired());

    ASSERT_TRUE(quillmar::testing::waitUntil([&] { return outcome->done; }, 10000));
    // Gives a follow-up pull or a save of the cache the chance to run before the counts are
    // compared.
    settle();

    // The change has to end normally: a missing model is no reason to throw.
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(script.callsOf("main_save_ab").size(), saves);
    EXPECT_EQ(requestsTo("/api/ab/peers").size(), pulls);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(AbModel, ChangesOutlivingTheirModel, ::testing::Values(
    LateChangeRow{.label = "set_tag_color", .path = "/api/ab/tag/update/g-personal",
                  .change = [](model::AbModel& ab) { return ab.setTagColor("work", 0xFF112233); }},
    LateChangeRow{.label = "delete_tag", .path = "/api/ab/tag/g-personal",
                  .change = [](model::AbModel& ab) { return ab.deleteTag("work"); }},
    LateChangeRow{.label = "add_tags", .path = "/api/ab/tag/add/g-personal",
                  .change = [tags = QStringList{"home"}](model::AbModel& ab) mutable { return ab.addTags(tags); }},
    LateChangeRow{.label = "change_alias", .path = "/api/ab/peer/update/g-personal",
                  .change = [](model::AbModel& ab) { return ab.changeAlias("uno", "p1"); }},
    LateChangeRow{.label = "change_tags_of_peers", .path = "/api/ab/peer/update/g-personal",
                  .change = [](model::AbModel& ab) { return ab.changeTagForPeers({"p1"}, {}); }}),
    quillmar::testing::ByLabel{});
// clang-format on

}  // namespace
