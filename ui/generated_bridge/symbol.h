#pragma once

#include <functional>

#include "ui/generated_bridge/bridge_error.h"

namespace quillmar::bridge {

// Finds a native symbol by name; null when the process has none. The bridge is given the
// process's own symbols (processSymbols); tests give a table of their own.
using SymbolLookup = std::function<void*(const char* name)>;

// The host process's own symbols (the core is loaded into their global scope).
SymbolLookup processSymbols();

// A native symbol bound at its first successful use: its address and the callable made from
// it. A failed lookup raises SymbolLookupError and leaves both unset, so the next use looks
// the symbol up again.
template <class Fn>
struct LazySymbol {
    void* address = nullptr;
    Fn callable = nullptr;
};

template <class Fn>
Fn bindSymbol(const SymbolLookup& lookup, LazySymbol<Fn>& symbol, const char* name) {
    if (!symbol.callable) {
        void* address = lookup ? lookup(name) : nullptr;
        if (!address) throw SymbolLookupError(name);
        symbol.address = address;
        symbol.callable = reinterpret_cast<Fn>(address);
    }
    return symbol.callable;
}

}  // namespace quillmar::bridge
