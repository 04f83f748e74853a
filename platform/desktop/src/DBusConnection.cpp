#include "DBusConnection.hpp"

namespace kavori::dbus {
namespace {

struct ErrorDeleter {
  void operator()(GError* e) const {
    if (e) g_error_free(e);
  }
};
using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;

struct PendingConnect {
  GDBusConnection* connection = nullptr;
  GError* error = nullptr;
  bool done = false;
};

void connected(GObject*, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<PendingConnect*>(data);
  pending->connection = g_dbus_connection_new_for_address_finish(result, &pending->error);
  pending->done = true;
}

gboolean cancelOnTimeout(gpointer cancellable) {
  g_cancellable_cancel(G_CANCELLABLE(cancellable));
  return G_SOURCE_REMOVE;
}

// The calling thread's own main context for the length of one wait, so that
// nothing else of the program is dispatched meanwhile.
class PrivateMainContext {
 public:
  PrivateMainContext() : context_(g_main_context_new()) {
    g_main_context_push_thread_default(context_);
  }
  ~PrivateMainContext() {
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  PrivateMainContext(const PrivateMainContext&) = delete;
  PrivateMainContext& operator=(const PrivateMainContext&) = delete;
  GMainContext* get() const { return context_; }

 private:
  GMainContext* context_;
};

}  // namespace

std::optional<Connection> Connection::open(const std::optional<std::string>& address,
                                           int timeoutMilliseconds, std::string& problem,
                                           GCancellable* stop) {
  std::string where;
  if (address) {
    where = *address;
  } else {
    GError* raw = nullptr;
    gchar* system = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &raw);
    ErrorPtr error(raw);
    if (!system) {
      problem = error ? error->message : "no system bus address";
      return std::nullopt;
    }
    where = system;
    g_free(system);
  }

  // The handshake has no time limit of its own: it runs asynchronously and a
  // timer on a private main context cancels it.
  const PrivateMainContext context;
  GCancellable* cancellable = g_cancellable_new();
  // A caller's cancellation ends the handshake as the timer does.
  const gulong forwarded =
      stop ? g_cancellable_connect(stop, G_CALLBACK(+[](GCancellable*, gpointer own) {
                                     g_cancellable_cancel(G_CANCELLABLE(own));
                                   }),
                                   cancellable, nullptr)
           : 0;
  PendingConnect pending;
  g_dbus_connection_new_for_address(
      where.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, cancellable, connected, &pending);
  GSource* timer = g_timeout_source_new(static_cast<guint>(timeoutMilliseconds));
  g_source_set_callback(timer, cancelOnTimeout, cancellable, nullptr);
  g_source_attach(timer, context.get());
  // A cancelled handshake still completes (with an error), so this ends.
  while (!pending.done) g_main_context_iteration(context.get(), TRUE);
  g_source_destroy(timer);
  g_source_unref(timer);
  if (stop) g_cancellable_disconnect(stop, forwarded);
  g_object_unref(cancellable);

  ErrorPtr error(pending.error);
  if (!pending.connection) {
    problem = error ? error->message : "no connection";
    return std::nullopt;
  }
  return Connection(pending.connection);
}

std::string Connection::uniqueName() const {
  const gchar* name = g_dbus_connection_get_unique_name(connection_.get());
  return name ? name : "";
}

Reply Connection::call(const char* destination, const char* objectPath, const char* interface,
                       const char* method, GVariant* parameters, const char* replyType,
                       int timeoutMilliseconds) const {
  GError* raw = nullptr;
  GVariant* body = g_dbus_connection_call_sync(
      connection_.get(), destination, objectPath, interface, method, parameters,
      G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, timeoutMilliseconds, nullptr, &raw);
  ErrorPtr error(raw);
  Reply reply;
  reply.body.reset(body);
  if (!body) {
    if (error) {
      reply.problem = error->message;
      reply.timedOut = g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
      if (gchar* name = g_dbus_error_get_remote_error(error.get())) {
        reply.errorName = name;
        g_free(name);
      }
    } else {
      reply.problem = "no reply";
    }
  }
  return reply;
}

}  // namespace kavori::dbus
