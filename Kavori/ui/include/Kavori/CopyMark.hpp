#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Async.hpp"
#include "platform/Clock.hpp"
#include "platform/CoreBridge.hpp"

namespace kavori {

// The check mark that says a text was copied a moment ago: it shows from a
// copy until 2 s of the app's clock after the last copy, or until it is
// cleared. The 2 s run as a sleep on the core; the mark itself belongs to
// the GUI thread, where `changed` is called after every change of it.
class CopyMark {
 public:
  static constexpr TimeInterval shownFor = 2.0;

  // `bridge` and `clock` must outlive the mark.
  CopyMark(const CoreBridge& bridge, Clock& clock, std::function<void()> changed);
  ~CopyMark();
  CopyMark(const CopyMark&) = delete;
  CopyMark& operator=(const CopyMark&) = delete;

  // The text that was copied last, while its mark shows.
  const std::optional<std::string>& copied() const { return state_->copied; }

  // `text` was copied: the mark shows for it, for 2 s from now.
  void copy(std::string text);
  // The mark goes now, and no earlier copy's time brings it back or takes a
  // later one away.
  void clear();

 private:
  struct State {
    std::optional<std::string> copied;
    // Tells a copy's timer from a later one's, whose result may still be on
    // its way to this thread after it was cancelled.
    std::uint64_t copies = 0;
    std::function<void()> changed;
  };

  const CoreBridge& bridge_;
  Clock& clock_;
  std::shared_ptr<State> state_;
  Task<void> timer_;
};

}  // namespace kavori
