#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "platform/AsyncStream.hpp"
#include "platform/NotifyCenter.hpp"

namespace kavori {

// The notification the extension posts after it has answered an assertion
// request; the app turns each signal into a sign-of-use pass. Both programs
// must name it alike: the app group followed by the suffix.
class PasskeyAssertionAnswered {
 public:
  // Appended as it is: it begins with its own dot.
  static constexpr std::string_view suffix = ".passkey-assertion-answered";

  // `center` carries the notification between the programs of this user.
  PasskeyAssertionAnswered(const std::string& appGroup, std::shared_ptr<NotifyCenter> center);

  const std::string& name() const { return name_; }

  // Posts the notification; a post that does not go out is not reported.
  void post() const;

  // One empty signal per delivery, from a registration of its own that lasts
  // until the stream ends (its reader is cancelled). Only the newest unread
  // signal is kept: a burst while the reader is busy leaves one waiting. A
  // registration that failed gives a stream that never yields.
  AsyncStream<std::monostate> answers() const;

 private:
  std::string name_;
  std::shared_ptr<NotifyCenter> center_;
};

}  // namespace kavori
