#include "MacCore/PasskeyAssertionAnswered.hpp"

namespace kavori {

PasskeyAssertionAnswered::PasskeyAssertionAnswered(const std::string& appGroup,
                                                   std::shared_ptr<NotifyCenter> center)
    : name_(appGroup + std::string(suffix)), center_(std::move(center)) {}

void PasskeyAssertionAnswered::post() const {
  center_->post(name_);
}

AsyncStream<std::monostate> PasskeyAssertionAnswered::answers() const {
  auto [stream, continuation] = AsyncStream<std::monostate>::make(StreamBuffering::newest(1));
  std::shared_ptr<NotifyRegistration> registration = center_->registerHandler(
      name_, [continuation = continuation] { continuation.yield(std::monostate{}); });
  // The registration lives as long as the stream: the handler keeps the
  // stream's state, and ending the stream drops the registration, which
  // stops the watch.
  continuation.onTermination([registration = std::move(registration)](StreamTermination) mutable {
    registration.reset();
  });
  return stream;
}

}  // namespace kavori
