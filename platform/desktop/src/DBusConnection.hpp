#pragma once

// A private connection to a message bus for short, bounded questions to
// system services (polkit, fprintd). Every step has a time limit: a bus or a
// service that does not answer makes a call fail, never hang.

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>

namespace kavori::dbus {

struct VariantDeleter {
  void operator()(GVariant* v) const {
    if (v) g_variant_unref(v);
  }
};
using Variant = std::unique_ptr<GVariant, VariantDeleter>;

// The answer to one method call: the reply's body, or the error.
struct Reply {
  Variant body;
  // The D-Bus error name ("org.freedesktop.DBus.Error.ServiceUnknown"), or
  // nothing for a local failure (time-out, closed connection).
  std::optional<std::string> errorName;
  std::string problem;
  bool timedOut = false;

  explicit operator bool() const { return body != nullptr; }
};

class Connection {
 public:
  // Connects to the bus at `address` (the system bus when nothing) within
  // `timeoutMilliseconds`. Nothing when no bus answers in time or
  // `cancellable` is cancelled meanwhile; `problem` then says why.
  static std::optional<Connection> open(const std::optional<std::string>& address,
                                        int timeoutMilliseconds, std::string& problem,
                                        GCancellable* cancellable = nullptr);

  // For subscriptions to the bus's signals; the connection keeps it.
  GDBusConnection* get() const { return connection_.get(); }

  // The connection's unique name on the bus (":1.42").
  std::string uniqueName() const;

  // Calls a method and waits at most `timeoutMilliseconds` for its reply.
  // `parameters` may be floating; it is consumed. `replyType` is the expected
  // body type ("(o)").
  Reply call(const char* destination, const char* objectPath, const char* interface,
             const char* method, GVariant* parameters, const char* replyType,
             int timeoutMilliseconds) const;

 private:
  // The last reference closes a private connection.
  struct ObjectDeleter {
    void operator()(GDBusConnection* c) const {
      if (c) g_object_unref(c);
    }
  };
  explicit Connection(GDBusConnection* connection) : connection_(connection) {}

  std::unique_ptr<GDBusConnection, ObjectDeleter> connection_;
};

}  // namespace kavori::dbus
