#include "platform/LogindSystemWakes.hpp"

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <thread>

#include "DBusConnection.hpp"
#include "platform/Log.hpp"

namespace kavori {
namespace {

// Where the watch's thread hands logind's announcements.
struct Signals {
  AsyncStream<std::monostate>::Continuation stream;
  std::function<void(bool resumed)> handled;

  void announced(bool goingToSleep) const {
    if (!goingToSleep) stream.yield(std::monostate{});
    if (handled) handled(!goingToSleep);
  }
};

// The watch behind one stream: a thread that connects to the bus and then
// runs a main context of its own, on which the subscription's signals are
// dispatched. Destroying the watch stops it: a connection under way is
// given up, the subscription ends with the connection.
class Watch {
 public:
  Watch(std::optional<std::string> busAddress, int connectTimeoutMilliseconds, Signals signals)
      : context_(g_main_context_new()),
        loop_(g_main_loop_new(context_, FALSE)),
        stop_(g_cancellable_new()),
        thread_([this, busAddress = std::move(busAddress), connectTimeoutMilliseconds,
                 signals = std::move(signals)] {
          run(busAddress, connectTimeoutMilliseconds, signals);
        }) {}

  ~Watch() {
    g_cancellable_cancel(stop_);
    // Queued, never run in place: it must reach the loop even when the loop
    // has not started yet, and quit it from inside.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_, nullptr);
    g_source_attach(quit, context_);
    g_source_unref(quit);
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      thread_.join();
    }
    g_object_unref(stop_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

 private:
  void run(const std::optional<std::string>& busAddress, int connectTimeoutMilliseconds,
           const Signals& signals) {
    g_main_context_push_thread_default(context_);
    std::string problem;
    const auto connection =
        dbus::Connection::open(busAddress, connectTimeoutMilliseconds, problem, stop_);
    if (!connection) {
      if (!g_cancellable_is_cancelled(stop_)) {
        UnifiedLog::logger("org.kavori.app", "SystemWakes")
            .notice("No system bus: wakes from sleep go unheard ({})", {priv(problem)});
      }
      g_main_context_pop_thread_default(context_);
      return;
    }
    // With the service's well-known name as sender, the connection hands on
    // only signals whose sender owns that name now, also when another peer
    // sends one to this connection alone.
    const guint subscription = g_dbus_connection_signal_subscribe(
        connection->get(), LogindSystemWakes::service, LogindSystemWakes::interface,
        LogindSystemWakes::member, LogindSystemWakes::objectPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &Watch::received, const_cast<Signals*>(&signals), nullptr);
    g_main_loop_run(loop_);
    g_dbus_connection_signal_unsubscribe(connection->get(), subscription);
    g_main_context_pop_thread_default(context_);
  }

  static void received(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant* parameters, gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean goingToSleep = TRUE;
    g_variant_get(parameters, "(b)", &goingToSleep);
    // True comes before the machine sleeps, false once it has resumed.
    static_cast<const Signals*>(data)->announced(goingToSleep);
  }

  GMainContext* context_;
  GMainLoop* loop_;
  GCancellable* stop_;
  std::thread thread_;
};

}  // namespace

AsyncStream<std::monostate> LogindSystemWakes::wakes() {
  auto [stream, signals] = AsyncStream<std::monostate>::make(StreamBuffering::newest(1));
  auto watch =
      std::make_shared<Watch>(busAddress_, connectTimeoutMilliseconds_, Signals{signals, handled_});
  // The watch lives as long as the stream: ending the stream stops it.
  signals.onTermination([watch = std::move(watch)](StreamTermination) mutable { watch.reset(); });
  return stream;
}

}  // namespace kavori
