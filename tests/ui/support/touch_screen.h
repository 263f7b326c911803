#pragma once

#include <QPointingDevice>
#include <QTest>

namespace quillmar::testing {

// The touch screen of the test program: made at its first use and kept for the rest of the run.
// Qt refers to a registered device for as long as the application lives, so no test deletes it,
// and the one pointer held here keeps it reachable until the end.
inline QPointingDevice* touchScreen() {
    static QPointingDevice* const device = QTest::createTouchDevice();
    return device;
}

}  // namespace quillmar::testing
