#pragma once

#include <ostream>

#include "libs/vorn_common/src/config/records.h"

// Readable failure messages for the settings records in gtest assertions: include this header
// in a test that compares records with EXPECT_EQ.
namespace vorn_common::config {

void PrintTo(const KeyPair& pair, std::ostream* os);
void PrintTo(const Config& c, std::ostream* os);
void PrintTo(const Socks5Server& s, std::ostream* os);
void PrintTo(const Config2& c, std::ostream* os);
void PrintTo(const LocalConfig& c, std::ostream* os);
void PrintTo(const TrustedDevice& d, std::ostream* os);

}  // namespace vorn_common::config
