#include "Kavori/LibFido2.hpp"

#include <fido.h>

namespace kavori {
namespace {

constexpr std::size_t manifestLimit = 64;

Bytes copied(const unsigned char* data, std::size_t length) {
  return data == nullptr ? Bytes() : Bytes(data, data + length);
}

}  // namespace

LibFido2::LibFido2() {
  // Once per process is what the library asks; again is harmless.
  fido_init(0);
}

LibFido2::~LibFido2() {
  std::lock_guard lock(mutex_);
  if (device_ == nullptr) return;
  if (opened_) fido_dev_close(device_);
  fido_dev_free(&device_);
}

std::vector<std::string> LibFido2::keys() {
  std::vector<std::string> paths;
  fido_dev_info_t* manifest = fido_dev_info_new(manifestLimit);
  if (manifest == nullptr) return paths;
  std::size_t found = 0;
  if (fido_dev_info_manifest(manifest, manifestLimit, &found) == FIDO_OK) {
    for (std::size_t i = 0; i < found; ++i) {
      if (const char* path = fido_dev_info_path(fido_dev_info_ptr(manifest, i))) {
        paths.emplace_back(path);
      }
    }
  }
  fido_dev_info_free(&manifest, manifestLimit);
  return paths;
}

int LibFido2::open(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (device_ == nullptr) device_ = fido_dev_new();
  if (device_ == nullptr) return FIDO_ERR_INTERNAL;
  if (opened_) return FIDO_ERR_INVALID_ARGUMENT;
  const int status = fido_dev_open(device_, path.c_str());
  opened_ = status == FIDO_OK;
  return status;
}

bool LibFido2::hasPin() {
  return opened_ && fido_dev_has_pin(device_);
}

bool LibFido2::hasBuiltInVerification() {
  return opened_ && fido_dev_has_uv(device_);
}

int LibFido2::pinRetries(int& retries) {
  if (!opened_) return FIDO_ERR_INVALID_ARGUMENT;
  return fido_dev_get_retry_count(device_, &retries);
}

int LibFido2::getAssertion(const AssertionRequest& request, const std::string* pin,
                           std::vector<Assertion>& assertions) {
  {
    std::lock_guard lock(mutex_);
    if (!opened_) return FIDO_ERR_INVALID_ARGUMENT;
  }
  // Not under the lock: cancel() must reach the key while this waits for the
  // person. The device stays open until the session goes.
  fido_assert_t* assertion = fido_assert_new();
  if (assertion == nullptr) return FIDO_ERR_INTERNAL;
  int status = fido_assert_set_rp(assertion, request.relyingParty.c_str());
  if (status == FIDO_OK) {
    status = fido_assert_set_clientdata_hash(assertion, request.clientDataHash.data(),
                                             request.clientDataHash.size());
  }
  if (status == FIDO_OK) {
    status =
        fido_assert_set_uv(assertion, request.keyVerifiesTheUser ? FIDO_OPT_TRUE : FIDO_OPT_OMIT);
  }
  if (status == FIDO_OK) {
    status = fido_dev_get_assert(device_, assertion, pin ? pin->c_str() : nullptr);
  }
  if (status == FIDO_OK) {
    for (std::size_t i = 0; i < fido_assert_count(assertion); ++i) {
      assertions.push_back(
          {copied(fido_assert_id_ptr(assertion, i), fido_assert_id_len(assertion, i)),
           copied(fido_assert_authdata_ptr(assertion, i), fido_assert_authdata_len(assertion, i)),
           copied(fido_assert_sig_ptr(assertion, i), fido_assert_sig_len(assertion, i))});
    }
  }
  fido_assert_free(&assertion);
  return status;
}

void LibFido2::cancel() {
  std::lock_guard lock(mutex_);
  // The library sends the key its cancel on the transport, which the call
  // waiting for the person then hears; it shares nothing else with it.
  if (opened_) fido_dev_cancel(device_);
}

}  // namespace kavori
