#include "SiteNotice.hpp"

#include <cstdlib>
#include <filesystem>
#include <utility>

namespace kavori {
namespace {

constexpr const char* service = "org.freedesktop.Notifications";
constexpr const char* path = "/org/freedesktop/Notifications";
constexpr const char* interface = "org.freedesktop.Notifications";
// Shown until withdrawn, over other notifications.
constexpr std::int32_t neverExpires = 0;
constexpr std::uint8_t critical = 2;

// A body may be read as markup: the site is shown as text, whatever it holds.
std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// The session's bus: its address in the environment, else the user bus of
// the runtime folder. Never one started for the occasion.
std::optional<std::string> sessionBus() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
    return std::string(address);
  }
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    const std::filesystem::path socket = std::filesystem::path(runtime) / "bus";
    std::error_code ec;
    if (std::filesystem::is_socket(socket, ec)) return "unix:path=" + socket.string();
  }
  return std::nullopt;
}

}  // namespace

std::optional<SiteNotice> SiteNotice::show(const std::optional<std::string>& address,
                                           const VerificationPrompt& prompt,
                                           int timeoutMilliseconds, std::string& problem) {
  const std::optional<std::string> where = address ? address : sessionBus();
  if (!where) {
    problem = "no session bus";
    return std::nullopt;
  }
  auto connection = dbus::Connection::open(where, timeoutMilliseconds, problem);
  if (!connection) return std::nullopt;

  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(critical));
  const std::string summary = prompt.text();
  const std::string body =
      "Confirm only if you are signing in to " + escaped(prompt.relyingParty) + ".";
  GVariant* parameters = g_variant_new("(susssasa{sv}i)", "Kavori", 0u, "", summary.c_str(),
                                       body.c_str(), nullptr, &hints, neverExpires);
  const dbus::Reply reply =
      connection->call(service, path, interface, "Notify", parameters, "(u)", timeoutMilliseconds);
  if (!reply) {
    problem = reply.problem;
    return std::nullopt;
  }
  guint32 id = 0;
  g_variant_get(reply.body.get(), "(u)", &id);
  return SiteNotice(std::move(*connection), id, timeoutMilliseconds);
}

SiteNotice::SiteNotice(SiteNotice&& other) noexcept
    : connection_(std::move(other.connection_)),
      id_(other.id_),
      timeoutMilliseconds_(other.timeoutMilliseconds_) {
  other.connection_.reset();
}

SiteNotice::~SiteNotice() {
  if (!connection_) return;
  // A notice that cannot be withdrawn closes with its connection, or when
  // the person closes it.
  connection_->call(service, path, interface, "CloseNotification", g_variant_new("(u)", id_), "()",
                    timeoutMilliseconds_);
}

}  // namespace kavori
