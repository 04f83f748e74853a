#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "keychain/SecureStore.hpp"

namespace kavori::testing {

// A store that hands every call on to another: a double overrides only the
// call it stands in the way of.
class ForwardingSecureStore : public SecureStore {
 public:
  explicit ForwardingSecureStore(std::shared_ptr<SecureStore> inner) : inner_(std::move(inner)) {}

  asio::awaitable<std::optional<Bytes>> read(std::string_view key) override {
    return inner_->read(key);
  }
  asio::awaitable<void> write(ByteView value, std::string_view key) override {
    return inner_->write(value, key);
  }
  asio::awaitable<void> write(ByteView value, std::string_view key, std::string_view tag) override {
    return inner_->write(value, key, tag);
  }
  asio::awaitable<bool> replace(ByteView value, std::string_view key,
                                std::optional<std::string_view> ifTagged,
                                std::string_view newTag) override {
    return inner_->replace(value, key, ifTagged, newTag);
  }
  asio::awaitable<void> remove(std::string_view key) override { return inner_->remove(key); }
  asio::awaitable<bool> add(ByteView value, std::string_view key) override {
    return inner_->add(value, key);
  }

 protected:
  SecureStore& inner() const { return *inner_; }

 private:
  std::shared_ptr<SecureStore> inner_;
};

}  // namespace kavori::testing
