// The service program. Command-line arguments are not read: the hardware-codec checker starts this
// executable with "--check-hwcodec-config", and such a child goes through the same start-up.
#include "src/service_main.h"

int main() {
    quillmar::prepare_process_environment();
    return quillmar::service_main();
}
