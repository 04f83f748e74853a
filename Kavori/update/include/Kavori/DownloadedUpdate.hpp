#pragma once

#include <functional>

#include "MacCore/PendingUpdate.hpp"
#include "platform/Observed.hpp"

namespace kavori {

// The update that waits for permission to install: the updater's go-ahead,
// kept until it is used. Observable (`isReady` reads an observed value).
// Used on the core executor.
class DownloadedUpdate final : public PendingUpdate {
 public:
  using Install = std::function<void()>;

  bool isReady() const override { return static_cast<bool>(install_.get()); }
  // Takes the kept go-ahead and gives it, once: observers see the holder
  // empty before it runs. Nothing kept: nothing happens.
  void installNow() override;

  // Keeps `install` in place of any earlier one.
  void keep(Install install) { install_.replace(std::move(install)); }

 private:
  Observed<Install> install_{nullptr};
};

}  // namespace kavori
