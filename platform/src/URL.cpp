#include "platform/URL.hpp"

#include <curl/curl.h>

#include <memory>

namespace kavori {
namespace {

struct UrlHandle {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};

std::string part(CURLU* h, CURLUPart which) {
  char* value = nullptr;
  if (curl_url_get(h, which, &value, 0) != CURLUE_OK || !value) return {};
  std::string out(value);
  curl_free(value);
  return out;
}

}  // namespace

std::optional<URL> URL::parse(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (unsigned char c : text) {
    // Nothing a URL cannot hold as written: controls, spaces, non-ASCII.
    if (c <= 0x20 || c >= 0x7F) return std::nullopt;
  }
  std::unique_ptr<CURLU, UrlHandle> handle(curl_url());
  const std::string owned(text);
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  URL url;
  url.text_ = owned;
  url.scheme_ = part(handle.get(), CURLUPART_SCHEME);
  url.host_ = part(handle.get(), CURLUPART_HOST);
  if (url.host_.size() > 1 && url.host_.front() == '[') url.host_ = url.host_.substr(1, url.host_.size() - 2);
  if (const auto port = part(handle.get(), CURLUPART_PORT); !port.empty()) url.port_ = std::stoi(port);
  url.path_ = part(handle.get(), CURLUPART_PATH);
  return url;
}

URL URL::appendingPath(std::string_view relativePath) const {
  std::string base = text_;
  if (const auto cut = base.find_first_of("?#"); cut != std::string::npos) base.resize(cut);
  while (!relativePath.empty() && relativePath.front() == '/') relativePath.remove_prefix(1);
  if (base.empty() || base.back() != '/') base.push_back('/');
  base.append(relativePath);
  URL out = *this;
  out.text_ = base;
  if (auto reparsed = parse(base)) out = *reparsed;
  return out;
}

}  // namespace kavori
