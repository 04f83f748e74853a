#pragma once

#include "platform/URL.hpp"

namespace kavori {

// Whether the updater may fetch from `url`: HTTPS only. Builds made with
// their tests also allow plain HTTP to this machine's loopback address, for
// the test server; a build without tests never does.
bool isAllowedUpdateURL(const URL& url);

}  // namespace kavori
