/*
 * Builds the error text for guarded, testing for an absent payload before the other branch
 * dereferences it.
 */
#include "platform/guard/guard.h"

namespace platform::guard {

std::string describe(const PlatformException& exception) {
    if (!exception.payload) return "platform exception: the exception object was empty";
    return "platform exception " + exception.payload->class_name + ": " + exception.payload->description;
}

}  // namespace platform::guard
