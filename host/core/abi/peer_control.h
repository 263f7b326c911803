#pragma once

// The test control of the simulated peers: one JSON command in, one JSON answer out (valid until
// the next call on the same thread): {"ok": true, ...} or {"error": "<why>"}. Only a core whose
// fixture declares "peers" carries commands out; any other answers an error. Commands:
//   {"cmd": "peers"}                       -> "peers": the peer IDs
//   {"cmd": "drain"}                       waits until no peer has anything left to do now
//   {"cmd": "advance", "ms": n}            moves the manual clock ("peer_time": "manual") on
//   {"cmd": "current_session"}             -> "session": the session made current last (its ID
//                                          as text; empty before any)
//   {"cmd": "clients"}                     -> "clients": the client IDs
// and, for one client of the fixture ("client": id):
//   {"cmd": "client_connect"}              it connects to this machine and logs in (refused while
//                                          nothing accepts incoming clients, or it is connected)
//   {"cmd": "client"}                      -> "client": {"connected", "ended_by": "" | "client" |
//                                          "acceptor", "authorized", "permissions", "voice_call":
//                                          "none" | "waiting" | "running", "heard": [{"event",
//                                          ...}]}
//   {"cmd": "client_close"}                it hangs up (without a word: kept as disconnected)
//   {"cmd": "act", "actions": {...}}       the actions of a client's step, at once ("dial_in",
//                                          "chat", "voice_call", "click", "move", "file",
//                                          "elevation", "hang_up": see peer_fixture.h)
// and, for one peer ("peer": id; with "session": id only that session's connection):
//   {"cmd": "state"}                       -> "state": displays, permissions, cursor, buttons and
//                                          keys held ("keys": "hid:<usage>", "raw:<position>", "VK_.."),
//                                          privacy, blocked input, the text typed ("typed"),
//                                          what was asked, connections
//   {"cmd": "calls", "clear": bool}        -> "calls": [{"op", "session", "args"}] received
//                                          (frame releases and input excepted; secrets as "***")
//   {"cmd": "input", "clear": bool}        -> "input": [{"op", "session", "args"}] the input rows
//                                          received, in order, texts as sent (of a session that
//                                          ended too; "clear" empties what is answered); a typed
//                                          text past 256 bytes as its start and its "length"
//   {"cmd": "emit", "event": {"name", ...}}, {"cmd": "box", "box": {...}},
//   {"cmd": "permissions", "permissions": {...}}, {"cmd": "pause_frames", "paused": bool},
//   {"cmd": "texture_mode", "on": bool}, {"cmd": "drop"},
//   {"cmd": "frames", "fps": n, "unthrottled": bool},
//   {"cmd": "act", "actions": {...}}       the actions of a fixture step, at once

#ifdef __cplusplus
extern "C" {
#endif

typedef const char* (*QuillmarPeerControlFn)(const char* command);

#ifdef __cplusplus
}
#endif

#define QUILLMAR_SYMBOL_PEER_CONTROL "quillmar_core_peer_control"
