// Results and statuses: what they answer, how errors survive copies and moves, and how often a
// value is moved on its way in.
#include "libs/vorn_common/src/result.h"

#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace vorn_common {
namespace {

TEST(Status, ASuccessHasAnEmptyError) {
    const Status status;
    EXPECT_TRUE(status.ok());
    EXPECT_TRUE(static_cast<bool>(status));
    EXPECT_EQ(status.error(), Error{});
}

TEST(Status, AnErrorSurvivesCopiesAndMoves) {
    const Status failed(make_error(ErrorKind::TimedOut, "no answer"));
    Status copy = failed;
    EXPECT_FALSE(copy.ok());
    EXPECT_EQ(copy.error(), (Error{ErrorKind::TimedOut, "no answer"}));

    Status moved = std::move(copy);
    EXPECT_EQ(moved.error(), failed.error());

    Status assigned;
    assigned = failed;
    EXPECT_EQ(assigned.error(), failed.error());
    assigned = Status();
    EXPECT_TRUE(assigned.ok());
    // The copy was a copy: the original still holds its error.
    EXPECT_EQ(failed.error().text, "no answer");
}

// Counts how a value reached its result.
struct Counted {
    Counted() = default;
    Counted(const Counted& other) : copies(other.copies + 1), moves(other.moves) {}
    Counted(Counted&& other) noexcept : copies(other.copies), moves(other.moves + 1) {}
    int copies = 0;
    int moves = 0;
};

TEST(Result, TakesItsValueInOneMoveOrOneCopy) {
    Counted value;
    const Result<Counted> copied(value);
    EXPECT_EQ(copied->copies, 1);
    EXPECT_EQ(copied->moves, 0);
    const Result<Counted> moved(std::move(value));
    EXPECT_EQ(moved->copies, 0);
    EXPECT_EQ(moved->moves, 1);
}

TEST(Result, HoldsAValueOnlyMovableOrAnError) {
    Result<std::unique_ptr<int>> value(std::make_unique<int>(7));
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(*std::move(value).value(), 7);
    const Result<std::unique_ptr<int>> error(make_error(ErrorKind::NotFound, "gone"));
    EXPECT_FALSE(error.ok());
    EXPECT_EQ(error.error().kind, ErrorKind::NotFound);
}

}  // namespace
}  // namespace vorn_common
