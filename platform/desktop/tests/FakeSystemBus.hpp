#pragma once

// Scripted stand-ins for polkit, fprintd and the desktop's notifications on a
// private message bus (testing/PrivateBus.hpp), so that the desktop
// implementation is tested against real D-Bus traffic without the machine's
// services.

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/PrivateBus.hpp"

namespace kavori::testing {

// What the stand-ins answer.
struct DesktopScript {
  enum class Polkit { absent, challenge, authorized, refused, dismissed };
  enum class Fprint { absent, noReader, enrolled, noEnrolledPrints, emptyList, permissionDenied };
  Polkit polkit = Polkit::absent;
  Fprint fprint = Fprint::absent;
  bool notifications = false;
};

// What the stand-ins were asked.
struct PolkitQuestion {
  std::string subjectKind;
  std::string subjectName;
  std::string action;
  guint32 flags = 0;
};

// polkit, fprintd and the notifications on the private bus, answering from a
// thread of their own.
class FakeDesktopServices {
 public:
  FakeDesktopServices(const std::string& address, DesktopScript script) : script_(script) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!connection_) return;
    g_main_context_push_thread_default(context_);
    if (script.polkit != DesktopScript::Polkit::absent) {
      serve("org.freedesktop.PolicyKit1", "/org/freedesktop/PolicyKit1/Authority",
            "<node><interface name='org.freedesktop.PolicyKit1.Authority'>"
            "<method name='CheckAuthorization'><arg type='(sa{sv})' direction='in'/>"
            "<arg type='s' direction='in'/><arg type='a{ss}' direction='in'/><arg type='u' "
            "direction='in'/>"
            "<arg type='s' direction='in'/><arg type='(bba{ss})' direction='out'/></method>"
            "</interface></node>");
    }
    if (script.notifications) {
      serve("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
            "<node><interface name='org.freedesktop.Notifications'>"
            "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
            "<arg type='s' direction='in'/><arg type='s' direction='in'/>"
            "<arg type='s' direction='in'/><arg type='as' direction='in'/>"
            "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
            "<arg type='u' direction='out'/></method>"
            "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
            "</interface></node>");
    }
    if (script.fprint != DesktopScript::Fprint::absent) {
      serve("net.reactivated.Fprint", "/net/reactivated/Fprint/Manager",
            "<node><interface name='net.reactivated.Fprint.Manager'>"
            "<method name='GetDefaultDevice'><arg type='o' direction='out'/></method>"
            "</interface></node>");
      serve(nullptr, "/net/reactivated/Fprint/Device/0",
            "<node><interface name='net.reactivated.Fprint.Device'>"
            "<method name='ListEnrolledFingers'><arg type='s' direction='in'/>"
            "<arg type='as' direction='out'/></method></interface></node>");
    }
    g_main_context_pop_thread_default(context_);
    thread_ = std::thread([this] { g_main_loop_run(loop_); });
  }

  ~FakeDesktopServices() {
    if (thread_.joinable()) {
      // Quitting from inside the loop: a quit that came before the loop ran
      // would be forgotten.
      g_main_context_invoke(
          context_,
          [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
          },
          loop_);
      thread_.join();
    }
    for (const auto id : registrations_) g_dbus_connection_unregister_object(connection_, id);
    for (auto* info : infos_) g_dbus_node_info_unref(info);
    if (connection_) {
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  FakeDesktopServices(const FakeDesktopServices&) = delete;
  FakeDesktopServices& operator=(const FakeDesktopServices&) = delete;

  bool ready() const { return connection_ != nullptr; }
  std::vector<PolkitQuestion> polkitQuestions() const {
    std::lock_guard lock(mutex_);
    return questions_;
  }
  // What the notifications and polkit were asked, in order: "notify 7
  // <summary> | <body>", "polkit", "close 7".
  std::vector<std::string> journal() const {
    std::lock_guard lock(mutex_);
    return journal_;
  }

 private:
  void serve(const char* name, const char* path, const char* xml) {
    if (name) {
      GVariant* reply = g_dbus_connection_call_sync(
          connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", name, 4u), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (reply) g_variant_unref(reply);
    }
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
    infos_.push_back(info);
    static const GDBusInterfaceVTable vtable = {
        &FakeDesktopServices::methodCall, nullptr, nullptr, {}};
    registrations_.push_back(g_dbus_connection_register_object(
        connection_, path, info->interfaces[0], &vtable, this, nullptr, nullptr));
  }

  static void methodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                         const gchar* method, GVariant* parameters,
                         GDBusMethodInvocation* invocation, gpointer data) {
    static_cast<FakeDesktopServices*>(data)->answer(method, parameters, invocation);
  }

  void answer(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    using Polkit = DesktopScript::Polkit;
    using Fprint = DesktopScript::Fprint;
    if (method == "CheckAuthorization") {
      PolkitQuestion question;
      const gchar* kind = nullptr;
      GVariant* subjectDetails = nullptr;
      const gchar* action = nullptr;
      GVariant* details = nullptr;
      const gchar* cancellation = nullptr;
      g_variant_get(parameters, "((&s@a{sv})&s@a{ss}u&s)", &kind, &subjectDetails, &action,
                    &details, &question.flags, &cancellation);
      question.subjectKind = kind;
      question.action = action;
      const gchar* name = nullptr;
      if (g_variant_lookup(subjectDetails, "name", "&s", &name)) question.subjectName = name;
      g_variant_unref(subjectDetails);
      g_variant_unref(details);
      {
        std::lock_guard lock(mutex_);
        questions_.push_back(question);
        journal_.push_back("polkit");
      }
      GVariantBuilder result;
      g_variant_builder_init(&result, G_VARIANT_TYPE("a{ss}"));
      if (script_.polkit == Polkit::dismissed)
        g_variant_builder_add(&result, "{ss}", "polkit.dismissed", "true");
      const bool authorized = script_.polkit == Polkit::authorized;
      const bool challenge = script_.polkit == Polkit::challenge;
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("((bba{ss}))", authorized, challenge, &result));
    } else if (method == "Notify") {
      const gchar* summary = nullptr;
      const gchar* body = nullptr;
      g_variant_get_child(parameters, 3, "&s", &summary);
      g_variant_get_child(parameters, 4, "&s", &body);
      guint32 id = 0;
      {
        std::lock_guard lock(mutex_);
        id = ++notifications_;
        journal_.push_back("notify " + std::to_string(id) + " " + summary + " | " + body);
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    } else if (method == "CloseNotification") {
      guint32 id = 0;
      g_variant_get(parameters, "(u)", &id);
      {
        std::lock_guard lock(mutex_);
        journal_.push_back("close " + std::to_string(id));
      }
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (method == "GetDefaultDevice") {
      if (script_.fprint == Fprint::noReader) {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "net.reactivated.Fprint.Error.NoSuchDevice", "No devices available");
      } else {
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(o)", "/net/reactivated/Fprint/Device/0"));
      }
    } else if (method == "ListEnrolledFingers") {
      if (script_.fprint == Fprint::noEnrolledPrints) {
        g_dbus_method_invocation_return_dbus_error(invocation,
                                                   "net.reactivated.Fprint.Error.NoEnrolledPrints",
                                                   "Failed to discover prints");
      } else if (script_.fprint == Fprint::permissionDenied) {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "net.reactivated.Fprint.Error.PermissionDenied", "Not Authorized");
      } else {
        GVariantBuilder fingers;
        g_variant_builder_init(&fingers, G_VARIANT_TYPE("as"));
        if (script_.fprint == Fprint::enrolled)
          g_variant_builder_add(&fingers, "s", "right-index-finger");
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &fingers));
      }
    }
  }

  DesktopScript script_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  std::vector<GDBusNodeInfo*> infos_;
  std::vector<guint> registrations_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<PolkitQuestion> questions_;
  std::vector<std::string> journal_;
  guint32 notifications_ = 0;
};

}  // namespace kavori::testing
