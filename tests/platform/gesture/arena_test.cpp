/*
 * Checks how a gesture arena picks one winner among the members competing for a pointer, and in
 * which order it tells them. Most rules are rows of a table: run() plays a short script against an
 * arena, the members write what they are told into one shared log, and the joined log is compared
 * with the row. Afterwards the arena is asked whether it is still undecided, which separates
 * "nobody was told yet" from "nobody is left". Two further tests drive the arena by hand, for
 * pointers that must not affect each other and for a callback that calls back into the arena.
 */
#include "platform/gesture/arena.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/platform/gesture/case_name.h"

namespace quillmar::platform::gesture {
namespace {

// Writes each verdict into a log shared by all members of a test, so the log also shows the order
// between members. The pointer is left out; tests with several pointers need isPending or another
// member type to tell them apart.
class Member final : public ArenaMember {
  public:
    Member(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}
    void acceptGesture(int) override { m_log.push_back(m_name + ":accept"); }
    void rejectGesture(int) override { m_log.push_back(m_name + ":reject"); }

  private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

// Runs a script against one pointer's arena. Steps: "a+" joins member a, "a!" accepts through
// its entry, "a-" rejects, "a~" removes it as a member going away; "close", "sweep" (the
// pointer went up), "hold", "release". Returns what the members were told, in order.
std::string run(GestureArena& arena, const std::string& script) {
    // The test body asks isPending about the same number, so the two must change together.
    constexpr int kPointer = 7;
    std::vector<std::string> log;
    // The arena is given the address of a member, and a map keeps its elements in place while
    // others are added. The members end with this function although the arena belongs to the
    // caller, so whatever they should be told has to happen inside the script.
    std::map<char, Member> members;
    // Holds the latest entry of each letter: in "a+ a+ close" the second join replaces the first
    // entry here, while the arena still counts one membership.
    std::map<char, ArenaEntry> entries;
    std::istringstream steps(script);
    for (std::string step; steps >> step;) {
        if (step == "close") {
            arena.close(kPointer);
        } else if (step == "sweep") {
            arena.sweep(kPointer);
        } else if (step == "hold") {
            arena.hold(kPointer);
        } else if (step == "release") {
            arena.release(kPointer);
        } else {
            // Whatever is not one of the four words is read as a letter and a sign. A sign without
            // a case below does nothing.
            const char name = step[0];
            // Creates the member at its first mention and finds the same one afterwards. A member
            // built anew for each step would be a stranger to the arena.
            Member& member = members.try_emplace(name, std::string(1, name), log).first->second;
            switch (step[1]) {
                case '+':
                    entries[name] = arena.add(kPointer, &member);
                    break;
                case '!':
                    // at() throws for a letter that has not joined, so a mistyped script fails the
                    // test instead of using an empty entry.
                    entries.at(name).accept();
                    break;
                case '-':
                    entries.at(name).reject();
                    break;
                case '~':
                    arena.removeMember(&member);
                    break;
            }
        }
    }
    std::string told;
    // Joins the lines with single spaces, as the table writes them: "b:reject a:accept". An empty
    // log gives an empty string.
    for (const std::string& line : log) told += (told.empty() ? "" : " ") + line;
    return told;
}

// Losers are told before the winner, so "a+ b+ c+ close sweep" expects b and c rejected first and
// then a accepted, although a joined first. An accept given before the close can be withdrawn: in
// "a+ b+ c+ b! b- close" b drops out, and a and c remain undecided.
struct ArenaCase {
    const char* name;
    const char* script;
    const char* told;
    bool pending;  // the arena is still undecided at the end
};

// Googletest finds this through the namespace of ArenaCase, so it has to stay beside the type.
// Failures then show the row's name instead of raw bytes.
void PrintTo(const ArenaCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const ArenaCase kCases[] = {
    {.name = "sole member wins at close",          .script = "a+ close",                    .told = "a:accept",          .pending = false},
    {.name = "two members stay undecided",         .script = "a+ b+ close",                 .told = "",                  .pending = true},
    {.name = "sweep picks the first member",       .script = "a+ b+ c+ close sweep",        .told = "b:reject c:reject a:accept", .pending = false},
    {.name = "a held arena waits at the sweep",    .script = "a+ b+ close hold sweep",      .told = "",                  .pending = true},
    {.name = "release after the up sweeps",        .script = "a+ b+ close hold sweep release", .told = "b:reject a:accept", .pending = false},
    {.name = "release before the up decides none", .script = "a+ b+ close hold release",    .told = "",                  .pending = true},
    {.name = "accept while open wins at close",    .script = "a+ b+ b! close",              .told = "a:reject b:accept", .pending = false},
    {.name = "the first eager accept wins",        .script = "a+ b+ c+ c! b! close",        .told = "a:reject b:reject c:accept", .pending = false},
    {.name = "accept after close wins at once",    .script = "a+ b+ c+ close c!",           .told = "a:reject b:reject c:accept", .pending = false},
    {.name = "accept wins a held arena",           .script = "a+ b+ close hold sweep b!",   .told = "a:reject b:accept", .pending = false},
    {.name = "reject leaves the last member",      .script = "a+ b+ close b-",              .told = "b:reject a:accept", .pending = false},
    {.name = "last member wins a held arena",      .script = "a+ b+ close hold b-",         .told = "b:reject a:accept", .pending = false},
    {.name = "reject while open waits for close",  .script = "a+ b+ c+ b-",                 .told = "b:reject",          .pending = true},
    {.name = "...and close then decides",          .script = "a+ b+ b- close",              .told = "b:reject a:accept", .pending = false},
    {.name = "an eager winner that rejects",       .script = "a+ b+ c+ b! b- close",        .told = "b:reject",          .pending = true},
    {.name = "everyone gone leaves no arena",      .script = "a+ a- close",                 .told = "a:reject",          .pending = false},
    {.name = "joining twice is one membership",    .script = "a+ a+ close",                 .told = "a:accept",          .pending = false},
    {.name = "a decided arena ignores its entries",.script = "a+ close a- a!",              .told = "a:accept",          .pending = false},
    {.name = "a rejected member cannot accept",    .script = "a+ b+ c+ close a- a!",        .told = "a:reject",          .pending = true},
    {.name = "a member going away is not told",    .script = "a+ b+ close a~",              .told = "b:accept",          .pending = false},
    {.name = "going away while open",              .script = "a+ b+ a~",                    .told = "",                  .pending = true},
};
// clang-format on

class ArenaRules : public ::testing::TestWithParam<ArenaCase> {};

TEST_P(ArenaRules, DecideAsTheScriptSays) {
    GestureArena arena;
    EXPECT_EQ(run(arena, GetParam().script), GetParam().told);
    // An empty log alone is ambiguous: "a+ b+ close" must still be pending here, whereas "a+ a-
    // close" must not.
    EXPECT_EQ(arena.isPending(7), GetParam().pending);
}

// Inside this namespace a plain testing:: means the project's own helpers, so googletest needs the
// leading colons. Descriptions must still differ once their other characters have become
// underscores, because test names have to be unique.
INSTANTIATE_TEST_SUITE_P(Scripts, ArenaRules, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return testing::caseName(info.param.name); });

TEST(GestureArena, PointersHaveArenasOfTheirOwn) {
    std::vector<std::string> log;
    Member a("a", log), b("b", log);
    GestureArena arena;
    arena.add(1, &a);
    arena.add(1, &b);
    arena.add(2, &a);
    arena.add(2, &b);
    arena.close(1);
    arena.close(2);
    // The hold covers pointer 1 alone. Its sweep has to wait while the sweep of pointer 2 decides
    // at once, so the log holds a single pair of verdicts from the same two members.
    arena.hold(1);
    arena.sweep(1);
    arena.sweep(2);
    EXPECT_EQ(log, (std::vector<std::string>{"b:reject", "a:accept"}));
    EXPECT_TRUE(arena.isPending(1));
    EXPECT_FALSE(arena.isPending(2));
}

// A loser's callback that decides another pointer's arena runs while the first arena is already
// gone, and the first winner is still told afterwards.
TEST(GestureArena, CallbacksMayReenterTheArena) {
    GestureArena arena;
    std::vector<std::string> log;
    struct Reentrant final : ArenaMember {
        GestureArena& arena;
        std::vector<std::string>& log;
        // Stays empty until the join for pointer 2 below, which has to come before the sweep
        // because rejectGesture uses it.
        ArenaEntry other;
        Reentrant(GestureArena& a, std::vector<std::string>& l) : arena(a), log(l) {}
        void acceptGesture(int pointer) override { log.push_back("r:accept " + std::to_string(pointer)); }
        void rejectGesture(int pointer) override {
            log.push_back("r:reject " + std::to_string(pointer));
            other.accept();
        }
    } reentrant(arena, log);
    Member a("a", log);
    arena.add(1, &a);
    arena.add(1, &reentrant);
    arena.add(2, &a);
    reentrant.other = arena.add(2, &reentrant);
    arena.close(1);
    // Pointer 2 must be closed as well, so that the accept from inside the callback decides its
    // arena on the spot.
    arena.close(2);
    // Member a joined first and wins pointer 1, so the reentrant member is rejected first. That
    // callback accepts pointer 2, where a loses and the reentrant member wins, and only then does
    // a hear that it won pointer 1.
    arena.sweep(1);
    EXPECT_EQ(log, (std::vector<std::string>{"r:reject 1", "a:reject", "r:accept 2", "a:accept"}));
    EXPECT_FALSE(arena.isPending(1));
    EXPECT_FALSE(arena.isPending(2));
}

}  // namespace
}  // namespace quillmar::platform::gesture
