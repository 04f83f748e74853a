#include "platform/CurlHTTPClient.hpp"

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

namespace kavori {

// DNS answers and TLS sessions that the transfers of one client share, so
// that a second request to the token endpoint resumes the TLS session. The
// connection cache is not shared: libcurl does not support sharing it between
// transfers on different threads.
class CurlShare {
 public:
  CurlShare() : handle_(curl_share_init()) {
    if (!handle_) throw std::bad_alloc();
    curl_share_setopt(handle_, CURLSHOPT_LOCKFUNC, &CurlShare::lock);
    curl_share_setopt(handle_, CURLSHOPT_UNLOCKFUNC, &CurlShare::unlock);
    curl_share_setopt(handle_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  ~CurlShare() { curl_share_cleanup(handle_); }
  CurlShare(const CurlShare&) = delete;
  CurlShare& operator=(const CurlShare&) = delete;

  CURLSH* handle() const { return handle_; }

 private:
  static std::size_t slot(curl_lock_data data) {
    return data >= 0 && data < CURL_LOCK_DATA_LAST ? static_cast<std::size_t>(data) : 0;
  }
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<CurlShare*>(self)->mutexes_[slot(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<CurlShare*>(self)->mutexes_[slot(data)].unlock();
  }

  CURLSH* handle_;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
};

namespace {

void initialiseCurlOnce() {
  // curl_global_init must run before any transfer and not concurrently with
  // another call of it.
  [[maybe_unused]] static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
}

struct EasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiCleanup {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct ListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
using MultiHandle = std::unique_ptr<CURLM, MultiCleanup>;
using HeaderList = std::unique_ptr<curl_slist, ListCleanup>;

std::int64_t certificateFailureCode(long verifyResult) {
  switch (verifyResult) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return URLError::serverCertificateHasBadDate;
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return URLError::serverCertificateNotYetValid;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
      return URLError::serverCertificateHasUnknownRoot;
    default:
      return URLError::serverCertificateUntrusted;
  }
}

// The one translation of libcurl's results into the URL error domain.
std::int64_t urlErrorCode(CURLcode result, long osErrno, long verifyResult) {
  switch (result) {
    case CURLE_OPERATION_TIMEDOUT:
      return URLError::timedOut;
    case CURLE_ABORTED_BY_CALLBACK:
      return URLError::cancelled;
    case CURLE_URL_MALFORMAT:
      return URLError::badURL;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return URLError::unsupportedURL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return URLError::cannotFindHost;
    case CURLE_COULDNT_CONNECT:
      return osErrno == ENETUNREACH || osErrno == ENETDOWN ? URLError::notConnectedToInternet
                                                           : URLError::cannotConnectToHost;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
      return URLError::networkConnectionLost;
    case CURLE_WEIRD_SERVER_REPLY:
      return URLError::badServerResponse;
    case CURLE_BAD_CONTENT_ENCODING:
      return URLError::cannotDecodeRawData;
    case CURLE_FILESIZE_EXCEEDED:
      return URLError::dataLengthExceedsMaximum;
    case CURLE_TOO_MANY_REDIRECTS:
      return URLError::httpTooManyRedirects;
    case CURLE_PEER_FAILED_VERIFICATION:
      return certificateFailureCode(verifyResult);
    case CURLE_SSL_ISSUER_ERROR:
      return URLError::serverCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED:
      return URLError::secureConnectionFailed;
    default:
      return URLError::unknown;
  }
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

bool holdsLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// One request on its way: configured, run on a pool thread, and woken from
// the caller's thread when the caller gives up on it.
class Transfer : public std::enable_shared_from_this<Transfer> {
 public:
  Transfer(HTTPRequest request, std::shared_ptr<CurlShare> share)
      : request_(std::move(request)), share_(std::move(share)) {}

  void start(WorkerPool& pool, std::shared_ptr<Resumption<HTTPResponse>> resumption) {
    auto self = shared_from_this();
    resumption->onCancel([self] { self->abandon(); });
    pool.post([self, resumption = std::move(resumption)] {
      std::exception_ptr failure;
      try {
        resumption->resume(self->run());
        return;
      } catch (...) {
        failure = std::current_exception();
      }
      // Handed over only once this thread is done with the exception: the
      // caller's thread may read and free it as soon as it is resumed.
      resumption->fail(std::move(failure));
    });
  }

 private:
  // From any thread: the caller no longer waits, so stop as soon as possible.
  void abandon() {
    abandoned_ = true;
    std::lock_guard lock(multiMutex_);
    if (multi_) curl_multi_wakeup(multi_);
  }

  HTTPResponse run() {
    if (abandoned_) throw URLError(URLError::cancelled);
    const HeaderList fields = headerList();
    const EasyHandle easy(curl_easy_init());
    const MultiHandle multi(curl_multi_init());
    if (!easy || !multi) throw URLError(URLError::unknown, "libcurl could not start a transfer");
    std::array<char, CURL_ERROR_SIZE> errorText{};
    configure(easy.get(), fields.get(), errorText.data());

    curl_multi_add_handle(multi.get(), easy.get());
    {
      std::lock_guard lock(multiMutex_);
      multi_ = multi.get();
    }
    const CURLcode result = perform(multi.get());
    {
      std::lock_guard lock(multiMutex_);
      multi_ = nullptr;
    }
    curl_multi_remove_handle(multi.get(), easy.get());

    if (abandoned_) throw URLError(URLError::cancelled);
    if (tooLong_) {
      throw URLError(
          URLError::dataLengthExceedsMaximum,
          "the answer is longer than " + std::to_string(request_.maximumResponseLength) + " bytes");
    }
    if (result != CURLE_OK) {
      long osErrno = 0;
      long verifyResult = 0;
      curl_easy_getinfo(easy.get(), CURLINFO_OS_ERRNO, &osErrno);
      curl_easy_getinfo(easy.get(), CURLINFO_SSL_VERIFYRESULT, &verifyResult);
      const std::string detail =
          errorText[0] != '\0' ? errorText.data() : curl_easy_strerror(result);
      throw URLError(urlErrorCode(result, osErrno, verifyResult), detail);
    }
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    response_.status = status;
    return std::move(response_);
  }

  CURLcode perform(CURLM* multi) {
    const auto limit = std::chrono::milliseconds(timeoutMilliseconds());
    lastActivity_ = IdleClock::now();
    for (;;) {
      if (abandoned_) return CURLE_ABORTED_BY_CALLBACK;
      int running = 0;
      if (curl_multi_perform(multi, &running) != CURLM_OK) return CURLE_FAILED_INIT;
      if (running == 0) break;
      // The time-out is an idle one, as the platform's: a slow answer that
      // keeps coming is no time-out, a silent peer is.
      const auto idle = IdleClock::now() - lastActivity_;
      if (idle >= limit) return CURLE_OPERATION_TIMEDOUT;
      const auto untilIdle = std::chrono::ceil<std::chrono::milliseconds>(limit - idle);
      const int wait = static_cast<int>(std::clamp<std::int64_t>(untilIdle.count(), 1, 1000));
      // libcurl shortens the wait to its own next deadline; abandon() ends it.
      if (curl_multi_poll(multi, nullptr, 0, wait, nullptr) != CURLM_OK) return CURLE_FAILED_INIT;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE) return message->data.result;
    }
    return CURLE_FAILED_INIT;
  }

  HeaderList headerList() const {
    HeaderList list;
    const auto add = [&](const std::string& line) {
      curl_slist* const head = list.release();
      curl_slist* const extended = curl_slist_append(head, line.c_str());
      if (!extended) {
        curl_slist_free_all(head);
        throw std::bad_alloc();
      }
      list.reset(extended);
    };
    for (const auto& [name, value] : request_.headers) {
      // A line break would end the field and let the rest pass as fields of
      // its own.
      if (name.empty() || holdsLineBreak(name) || holdsLineBreak(value) ||
          name.find(':') != std::string::npos) {
        throw URLError(URLError::unknown, "a header field cannot be sent as given");
      }
      // libcurl sends "name;" as a field with an empty value ("name:" would
      // remove the field).
      add(value.empty() ? name + ";" : name + ": " + value);
    }
    // Fields libcurl would otherwise add of its own accord.
    if (sendsBody() && !request_.header("Content-Type")) add("Content-Type:");
    if (!request_.header("Expect")) add("Expect:");
    return list;
  }

  bool sendsBody() const {
    const auto& method = request_.method;
    return !request_.body.empty() || method == "POST" || method == "PUT" || method == "PATCH";
  }

  long timeoutMilliseconds() const {
    const double seconds = std::isfinite(request_.timeout) && request_.timeout > 0
                               ? std::min(request_.timeout, 1e9)
                               : HTTPRequest::defaultTimeout;
    return std::max(1L, static_cast<long>(std::ceil(seconds * 1000)));
  }

  void configure(CURL* easy, curl_slist* fields, char* errorText) {
    curl_easy_setopt(easy, CURLOPT_URL, request_.url.absoluteString().c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Connecting has the time-out as its limit; after that it counts the
    // time without a byte sent or received (perform).
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMilliseconds());
    curl_easy_setopt(easy, CURLOPT_SHARE, share_->handle());
    // An announced length above the maximum fails before the body comes;
    // one that streams on is stopped as it passes it (takes).
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(request_.maximumResponseLength));
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, fields);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);

    const auto& method = request_.method;
    if (sendsBody()) {
      static const char empty[] = "";
      const auto* data =
          request_.body.empty() ? empty : reinterpret_cast<const char*>(request_.body.data());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request_.body.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, data);
      if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method == "HEAD") {
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (method != "GET") {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
  }

  static std::size_t onHeader(char* data, std::size_t, std::size_t length, void* self) noexcept {
    auto* transfer = static_cast<Transfer*>(self);
    try {
      if (!transfer->takes(length)) return 0;
      transfer->takeHeaderLine(std::string_view(data, length));
      return length;
    } catch (...) {
      return 0;
    }
  }

  // Counts `length` more bytes of answer; false (the transfer then stops)
  // once the answer would be longer than the request allows.
  bool takes(std::size_t length) {
    lastActivity_ = IdleClock::now();
    if (length > request_.maximumResponseLength - received_) {
      tooLong_ = true;
      return false;
    }
    received_ += length;
    return true;
  }

  void takeHeaderLine(std::string_view line) {
    auto& headers = response_.headers;
    if (line.starts_with("HTTP/")) {
      // A new status line: what came before belonged to an interim answer.
      headers.clear();
      return;
    }
    if (trimmed(line).empty()) return;
    if ((line.front() == ' ' || line.front() == '\t') && !headers.empty()) {
      headers.back().second += " ";
      headers.back().second += trimmed(line);
      return;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    headers.emplace_back(std::string(trimmed(line.substr(0, colon))),
                         std::string(trimmed(line.substr(colon + 1))));
  }

  static std::size_t onBody(char* data, std::size_t, std::size_t length, void* self) noexcept {
    auto* transfer = static_cast<Transfer*>(self);
    try {
      if (!transfer->takes(length)) return 0;
      auto& body = transfer->response_.body;
      body.insert(body.end(), data, data + length);
      return length;
    } catch (...) {
      return 0;
    }
  }

  static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t,
                        curl_off_t uploaded) noexcept {
    auto* transfer = static_cast<Transfer*>(self);
    // Bytes of the request going out count as activity too.
    if (uploaded != transfer->uploaded_) {
      transfer->uploaded_ = uploaded;
      transfer->lastActivity_ = IdleClock::now();
    }
    return transfer->abandoned_ ? 1 : 0;
  }

  const HTTPRequest request_;
  const std::shared_ptr<CurlShare> share_;
  std::atomic<bool> abandoned_{false};
  std::mutex multiMutex_;
  CURLM* multi_ = nullptr;  // while the transfer runs, so abandon() can wake it
  HTTPResponse response_;
  // When a byte last went out or came in; read and written on the transfer's
  // thread only. Real time, like libcurl's own clocks: it times a socket.
  using IdleClock = std::chrono::steady_clock;
  IdleClock::time_point lastActivity_;
  curl_off_t uploaded_ = 0;
  // Bytes of answer taken so far, and whether one more was refused; on the
  // transfer's thread only.
  std::size_t received_ = 0;
  bool tooLong_ = false;
};

}  // namespace

CurlHTTPClient::CurlHTTPClient(WorkerPool& pool) : pool_(pool) {
  initialiseCurlOnce();
  share_ = std::make_shared<CurlShare>();
}

CurlHTTPClient::~CurlHTTPClient() = default;

asio::awaitable<HTTPResponse> CurlHTTPClient::send(HTTPRequest request) {
  co_await checkCancellation();
  const auto transfer = std::make_shared<Transfer>(std::move(request), share_);
  // The registrar holds plain pointers and is named before the co_await
  // (docs/async.md); this frame keeps the transfer.
  auto* job = transfer.get();
  auto* pool = &pool_;
  auto start = [job, pool](std::shared_ptr<Resumption<HTTPResponse>> resumption) {
    job->start(*pool, std::move(resumption));
  };
  co_return co_await suspend<HTTPResponse>(std::move(start), true);
}

}  // namespace kavori
