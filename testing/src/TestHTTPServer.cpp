#include "testing/TestHTTPServer.hpp"

#include <httplib.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace kavori::testing {

namespace {

// The connection's socket, keeping a copy of every byte read: httplib keeps
// header fields in a sorted map, and the tests need them in wire order.
class RecordingStream final : public httplib::Stream {
 public:
  explicit RecordingStream(int socket) : socket_(socket) {}

  bool is_readable() const override { return wait(POLLIN); }
  bool is_writable() const override { return wait(POLLOUT); }

  ssize_t read(char* data, size_t size) override {
    if (!wait(POLLIN)) return -1;
    const ssize_t count = ::recv(socket_, data, size, 0);
    if (count > 0) bytesRead_.append(data, static_cast<std::size_t>(count));
    return count;
  }
  ssize_t write(const char* data, size_t size) override {
    if (answered_ || !wait(POLLOUT)) return -1;
    return ::send(socket_, data, size, MSG_NOSIGNAL);
  }

  // Keeps `answer` to run once the library is done with the request;
  // whatever the library would write itself from then on goes nowhere.
  void defer(std::function<void()> answer) {
    deferred_ = std::move(answer);
    answered_ = true;
  }
  void runDeferred() {
    if (deferred_) std::exchange(deferred_, nullptr)();
  }

  // Sends part of the answer; false when the peer is gone.
  bool sendPart(std::string_view part) {
    while (!part.empty() && wait(POLLOUT)) {
      const ssize_t sent = ::send(socket_, part.data(), part.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      part.remove_prefix(static_cast<std::size_t>(sent));
    }
    return part.empty();
  }
  // Sends `answer` (or nothing) and ends the connection; httplib's own answer
  // then goes nowhere.
  void answerAndClose(std::string_view answer) {
    sendPart(answer);
    answered_ = true;
    ::shutdown(socket_, SHUT_WR);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 0;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 0;
  }
  socket_t socket() const override { return socket_; }

  // The fields of the request head read so far, in order.
  HTTPHeaders headerFields() const {
    HTTPHeaders fields;
    const auto end = bytesRead_.find("\r\n\r\n");
    std::string_view head(bytesRead_.data(), end == std::string::npos ? bytesRead_.size() : end);
    const auto firstBreak = head.find("\r\n");
    if (firstBreak == std::string_view::npos) return fields;
    head.remove_prefix(firstBreak + 2);
    while (!head.empty()) {
      const auto lineEnd = head.find("\r\n");
      const std::string_view line = head.substr(0, lineEnd);
      head.remove_prefix(lineEnd == std::string_view::npos ? head.size() : lineEnd + 2);
      const auto colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
      fields.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return fields;
  }

 private:
  bool wait(short events) const {
    pollfd descriptor{socket_, events, 0};
    return ::poll(&descriptor, 1, 2000) > 0;
  }

  int socket_;
  std::string bytesRead_;
  bool answered_ = false;
  std::function<void()> deferred_;
};

thread_local RecordingStream* currentConnection = nullptr;

class RecordingServer final : public httplib::Server {
 private:
  // One request per connection, read through a recording stream.
  bool process_and_close_socket(socket_t socket) override {
    RecordingStream stream(socket);
    currentConnection = &stream;
    bool closed = false;
    bool handled = false;
    {
      // The library's request handling shares state between its worker
      // threads that it does not keep in step (the thread sanitizer finds
      // it), so one request at a time is read and routed; the answers, slow
      // ones included, go out afterwards, side by side.
      std::lock_guard lock(handling_);
      handled = process_request(stream, true, closed, [](httplib::Request&) {});
    }
    currentConnection = nullptr;
    stream.runDeferred();
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
    return handled;
  }

  std::mutex handling_;
};

}  // namespace

TestReply TestReply::json(int status, std::string body) {
  TestReply reply;
  reply.status = status;
  reply.headers = {{"Content-Type", "application/json"}};
  reply.body = std::move(body);
  return reply;
}

struct TestHTTPServer::Impl {
  RecordingServer server;
  int port = 0;
  std::thread thread;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::deque<TestReply> replies;
  std::vector<ReceivedRequest> received;
  bool stopping = false;

  void answer(const httplib::Request& request, httplib::Response& response) {
    ReceivedRequest record{request.method, request.target,
                           currentConnection ? currentConnection->headerFields() : HTTPHeaders{},
                           request.body};
    TestReply reply;
    {
      std::unique_lock lock(mutex);
      received.push_back(std::move(record));
      changed.notify_all();
      if (replies.empty()) {
        reply.status = 500;
        reply.body = "unscripted request";
      } else {
        reply = std::move(replies.front());
        replies.pop_front();
      }
    }
    if (!currentConnection) {
      response.status = 500;
      return;
    }
    auto* stream = currentConnection;
    stream->defer([this, stream, reply = std::move(reply)] { deliver(*stream, reply); });
  }

  bool isStopping() const {
    std::lock_guard lock(mutex);
    return stopping;
  }

  // Waits as scripted, then sends the answer and ends the connection.
  void deliver(RecordingStream& stream, const TestReply& reply) {
    if (reply.delay.count() > 0) {
      std::unique_lock lock(mutex);
      changed.wait_for(lock, reply.delay, [&] { return stopping; });
    }
    if (reply.closeWithoutAnswer) {
      stream.answerAndClose({});
      return;
    }
    // Written by hand: httplib would sort the fields.
    std::string answer = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\n";
    for (const auto& [name, value] : reply.headers) answer += name + ": " + value + "\r\n";
    if (reply.endlessBody) {
      // No length: the body lasts until the connection ends.
      bool sent = stream.sendPart(answer + "Connection: close\r\n\r\n");
      const std::string chunk(64 * 1024, 'x');
      while (sent && !isStopping()) sent = stream.sendPart(chunk);
      stream.answerAndClose({});
      return;
    }
    if (!headerValue(reply.headers, "Content-Length"))
      answer += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    answer += "Connection: close\r\n\r\n";
    if (reply.pauseBetweenBytes.count() > 0) {
      bool sent = stream.sendPart(answer);
      for (const char byte : reply.body) {
        std::unique_lock lock(mutex);
        if (!sent || changed.wait_for(lock, reply.pauseBetweenBytes, [&] { return stopping; }))
          break;
        lock.unlock();
        sent = stream.sendPart(std::string_view(&byte, 1));
      }
      stream.answerAndClose({});
      return;
    }
    answer += reply.body;
    stream.answerAndClose(answer);
  }
};

TestHTTPServer::TestHTTPServer() : impl_(std::make_unique<Impl>()) {
  auto& server = impl_->server;
  auto* impl = impl_.get();
  const httplib::Server::Handler handler = [impl](const httplib::Request& request,
                                                  httplib::Response& response) {
    impl->answer(request, response);
  };
  server.Get(".*", handler);
  server.Post(".*", handler);
  server.Put(".*", handler);
  server.Patch(".*", handler);
  server.Delete(".*", handler);
  server.Options(".*", handler);
  impl_->port = server.bind_to_any_port("127.0.0.1");
  if (impl_->port <= 0) throw std::runtime_error("TestHTTPServer: cannot listen on 127.0.0.1");
  impl_->thread = std::thread([&server] { server.listen_after_bind(); });
  // httplib's stop() does nothing before the accept loop runs, and the loop
  // would then never end.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!server.is_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  if (!server.is_running()) {
    server.stop();
    impl_->thread.join();
    throw std::runtime_error("TestHTTPServer: the accept loop did not start");
  }
}

TestHTTPServer::~TestHTTPServer() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->changed.notify_all();
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

int TestHTTPServer::port() const {
  return impl_->port;
}

URL TestHTTPServer::url(std::string_view path) const {
  const auto url =
      URL::parse("http://127.0.0.1:" + std::to_string(impl_->port) + std::string(path));
  if (!url) throw std::invalid_argument("TestHTTPServer: not a path: " + std::string(path));
  return *url;
}

void TestHTTPServer::enqueue(TestReply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->replies.push_back(std::move(reply));
}

std::vector<ReceivedRequest> TestHTTPServer::received() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->received;
}

bool TestHTTPServer::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, limit, [&] { return impl_->received.size() >= count; });
}

}  // namespace kavori::testing
