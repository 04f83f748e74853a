#pragma once

#include <deque>
#include <exception>
#include <mutex>
#include <variant>
#include <vector>

#include "platform/Error.hpp"
#include "platform/HTTPClient.hpp"

namespace kavori::testing {

// An HTTP client that records every request and gives the queued outcomes in
// turn, without any network. A request that finds nothing queued fails with
// URLError "cannot connect".
class RecordingHTTPClient final : public HTTPClient {
 public:
  void enqueue(HTTPResponse response) {
    std::lock_guard lock(mutex_);
    outcomes_.emplace_back(std::move(response));
  }
  void enqueueFailure(std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    outcomes_.emplace_back(std::move(error));
  }
  std::vector<HTTPRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  asio::awaitable<HTTPResponse> send(HTTPRequest request) override {
    std::variant<HTTPResponse, std::exception_ptr> outcome =
        std::make_exception_ptr(URLError(URLError::cannotConnectToHost, "nothing queued"));
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(std::move(request));
      if (!outcomes_.empty()) {
        outcome = std::move(outcomes_.front());
        outcomes_.pop_front();
      }
    }
    if (auto* error = std::get_if<std::exception_ptr>(&outcome)) std::rethrow_exception(*error);
    co_return std::get<HTTPResponse>(std::move(outcome));
  }

 private:
  mutable std::mutex mutex_;
  std::vector<HTTPRequest> requests_;
  std::deque<std::variant<HTTPResponse, std::exception_ptr>> outcomes_;
};

}  // namespace kavori::testing
