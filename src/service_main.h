#pragma once

namespace quillmar {

// What the process start-up provides before the entry runs: the standard descriptors open (on the
// null device where they were closed), SIGPIPE ignored so that a write to a closed connection is an
// error, and the main thread named "main". (The kernel already keeps a guard gap below the main
// thread's stack.)
void prepare_process_environment();

// The service program: applies the custom-client configuration, sets up logging once as
// "service", and runs the IPC server on this thread. It reads no command-line options. Returns the
// exit status once the server has stopped, which is always a failure: 1.
int service_main();

}  // namespace quillmar
