#pragma once

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include "platform/Async.hpp"
#include "testing/ManualClock.hpp"

namespace kavori {

// A core executor driven by the test, on virtual time.
class CoreExecutorTest : public ::testing::Test {
 protected:
  asio::io_context io;
  testing::ManualClock clock{io};
  Executor ex = io.get_executor();
};

}  // namespace kavori
