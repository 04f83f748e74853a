#pragma once

#include <memory>
#include <mutex>

#include "Kavori/Fido2.hpp"

struct fido_dev;

namespace kavori {

// Fido2's calls made by libfido2 itself, on the keys connected to this
// computer (USB and the like; libfido2 reads them through hidraw).
class LibFido2 final : public Fido2 {
 public:
  LibFido2();
  ~LibFido2() override;
  LibFido2(const LibFido2&) = delete;
  LibFido2& operator=(const LibFido2&) = delete;

  std::vector<std::string> keys() override;
  int open(const std::string& path) override;
  bool hasPin() override;
  bool hasBuiltInVerification() override;
  int pinRetries(int& retries) override;
  int getAssertion(const AssertionRequest& request, const std::string* pin,
                   std::vector<Assertion>& assertions) override;
  void cancel() override;

 private:
  // Made and opened by open(), closed and freed only by the destructor; the
  // lock keeps cancel() from seeing it half made. Every call but the
  // assertion's wait holds it.
  std::mutex mutex_;
  fido_dev* device_ = nullptr;
  bool opened_ = false;
};

}  // namespace kavori
