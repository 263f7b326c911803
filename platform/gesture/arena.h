#pragma once

#include <map>
#include <vector>

namespace quillmar::platform::gesture {

// What the arena calls back into: the recognizers that compete for pointers.
class ArenaMember {
  public:
    virtual ~ArenaMember() = default;
    // The arena decided for this member: the pointer's events are its own from now on.
    virtual void acceptGesture(int pointer) = 0;
    // The arena decided against this member for the pointer (also after the member rejected itself).
    virtual void rejectGesture(int pointer) = 0;
};

class GestureArena;

// A member's place in one pointer's arena, through which it claims or gives up the pointer.
// Both calls do nothing once the arena has decided or the member has left it; a default entry
// belongs to no arena.
class ArenaEntry {
  public:
    ArenaEntry() = default;
    void accept() const;
    void reject() const;
    int pointer() const { return m_pointer; }

  private:
    friend class GestureArena;
    ArenaEntry(GestureArena* arena, int pointer, ArenaMember* member)
        : m_arena(arena), m_pointer(pointer), m_member(member) {}

    GestureArena* m_arena = nullptr;
    int m_pointer = 0;
    ArenaMember* m_member = nullptr;
};

// Decides, per pointer, which of the recognizers that joined gets the pointer. The rules:
// - an arena is open from its first join until it is closed (after the pointer's down was
//   dispatched); a member that accepts while it is open wins when it closes;
// - once closed, a member that accepts wins at once, and when only one member is left it wins;
// - a member that rejects leaves the arena and is told through `rejectGesture`;
// - when the pointer goes up the arena is swept: unless it is held, the first member wins; a
//   held arena waits until it is released and is swept then;
// - when an arena is decided the winner gets `acceptGesture`, after every other member got
//   `rejectGesture`, and the arena is gone.
// Callbacks run synchronously and may call back into the arena.
class GestureArena {
  public:
    // Joins `member` to the pointer's arena (opening one if there is none yet). Joining twice
    // gives the same entry.
    ArenaEntry add(int pointer, ArenaMember* member);
    // No more members are expected: decides the arena if one member is left or one accepted.
    void close(int pointer);
    // The pointer went up: decides the arena in favour of its first member unless it is held.
    void sweep(int pointer);
    // Keeps the arena undecided when the pointer goes up.
    void hold(int pointer);
    // Ends a hold; an arena whose pointer already went up is swept now.
    void release(int pointer);
    // Takes a member that is going away out of every arena without calling it; arenas left with
    // one member are decided as usual.
    void removeMember(ArenaMember* member);

    // True while the pointer's arena is undecided.
    bool isPending(int pointer) const { return m_arenas.contains(pointer); }
    // The members of an undecided arena, in the order they joined.
    std::vector<ArenaMember*> members(int pointer) const;

  private:
    friend class ArenaEntry;
    enum class Disposition { accepted, rejected };

    struct Arena {
        std::vector<ArenaMember*> members;
        bool open = true;
        bool held = false;
        bool sweepPending = false;
        ArenaMember* eagerWinner = nullptr;
    };

    void resolve(int pointer, ArenaMember* member, Disposition disposition);
    void tryToDecide(int pointer);
    void decideFor(int pointer, ArenaMember* winner);

    std::map<int, Arena> m_arenas;
};

}  // namespace quillmar::platform::gesture
