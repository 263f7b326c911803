/*
 * Decides which of several members competing for one pointer wins, with one arena per pointer.
 * Members join through add; once close has run, an acceptance or a lone remaining member settles
 * the arena, while a sweep picks the first member unless the arena is held. Settling removes the
 * arena, then rejects the losers, then accepts the winner. Members are raw pointers, so one must
 * be taken out with removeMember before it is destroyed.
 */
#include "platform/gesture/arena.h"

#include <algorithm>

namespace quillmar::platform::gesture {

void ArenaEntry::accept() const {
    if (m_arena) m_arena->resolve(m_pointer, m_member, GestureArena::Disposition::accepted);
}

void ArenaEntry::reject() const {
    if (m_arena) m_arena->resolve(m_pointer, m_member, GestureArena::Disposition::rejected);
}

ArenaEntry GestureArena::add(int pointer, ArenaMember* member) {
    auto& members = m_arenas[pointer].members;
    // Adding the same member twice keeps a single place, so it is notified once.
    if (std::find(members.begin(), members.end(), member) == members.end()) members.push_back(member);
    return ArenaEntry(this, pointer, member);
}

void GestureArena::close(int pointer) {
    auto it = m_arenas.find(pointer);
    if (it == m_arenas.end()) return;
    it->second.open = false;
    tryToDecide(pointer);
}

void GestureArena::sweep(int pointer) {
    auto it = m_arenas.find(pointer);
    if (it == m_arenas.end()) return;
    Arena& arena = it->second;
    if (arena.held) {
        arena.sweepPending = true;
        return;
    }
    if (arena.members.empty()) {
        m_arenas.erase(it);
        return;
    }
    decideFor(pointer, arena.members.front());
}

void GestureArena::hold(int pointer) {
    if (auto it = m_arenas.find(pointer); it != m_arenas.end()) it->second.held = true;
}

void GestureArena::release(int pointer) {
    auto it = m_arenas.find(pointer);
    if (it == m_arenas.end()) return;
    // Cleared before sweep runs, which would otherwise just postpone itself again.
    it->second.held = false;
    if (it->second.sweepPending) sweep(pointer);
}

void GestureArena::removeMember(ArenaMember* member) {
    // Deciding erases arenas and calls members, so it waits until the iteration over the map is
    // finished.
    std::vector<int> affected;
    for (auto& [pointer, arena] : m_arenas) {
        auto found = std::find(arena.members.begin(), arena.members.end(), member);
        if (found == arena.members.end()) continue;
        arena.members.erase(found);
        if (arena.eagerWinner == member) arena.eagerWinner = nullptr;
        affected.push_back(pointer);
    }
    for (int pointer : affected) {
        // Looked up again, since a callback from an earlier decision may have removed this arena.
        auto it = m_arenas.find(pointer);
        if (it != m_arenas.end() && !it->second.open) tryToDecide(pointer);
    }
}

std::vector<ArenaMember*> GestureArena::members(int pointer) const {
    auto it = m_arenas.find(pointer);
    return it == m_arenas.end() ? std::vector<ArenaMember*>{} : it->second.members;
}

void GestureArena::resolve(int pointer, ArenaMember* member, Disposition disposition) {
    auto it = m_arenas.find(pointer);
    if (it == m_arenas.end()) return;
    Arena& arena = it->second;
    auto found = std::find(arena.members.begin(), arena.members.end(), member);
    if (found == arena.members.end()) return;
    if (disposition == Disposition::accepted) {
        if (arena.open) {
            // While the arena is open the first acceptance is only noted, and later ones do not
            // replace it.
            if (!arena.eagerWinner) arena.eagerWinner = member;
        } else {
            decideFor(pointer, member);
        }
        return;
    }
    arena.members.erase(found);
    if (arena.eagerWinner == member) arena.eagerWinner = nullptr;
    // Read before the callback, which may re-enter and destroy the arena behind the reference.
    const bool open = arena.open;
    member->rejectGesture(pointer);
    if (!open) tryToDecide(pointer);
}

void GestureArena::tryToDecide(int pointer) {
    auto it = m_arenas.find(pointer);
    if (it == m_arenas.end()) return;
    Arena& arena = it->second;
    if (arena.members.empty()) {
        m_arenas.erase(it);
    } else if (arena.members.size() == 1) {
        decideFor(pointer, arena.members.front());
    } else if (arena.eagerWinner) {
        decideFor(pointer, arena.eagerWinner);
    }
}

void GestureArena::decideFor(int pointer, ArenaMember* winner) {
    auto it = m_arenas.find(pointer);
    // Callers have already found the arena, so the iterator is not checked. Members are moved out
    // and the arena erased before the callbacks, so a nested call cannot settle it twice. With
    // members A, B, C and winner B, A and C are rejected in that order, then B is accepted.
    std::vector<ArenaMember*> losers = std::move(it->second.members);
    m_arenas.erase(it);
    losers.erase(std::remove(losers.begin(), losers.end(), winner), losers.end());
    for (ArenaMember* loser : losers) loser->rejectGesture(pointer);
    winner->acceptGesture(pointer);
}

}  // namespace quillmar::platform::gesture
