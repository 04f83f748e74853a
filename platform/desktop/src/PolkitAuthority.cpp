#include "PolkitAuthority.hpp"

namespace kavori::polkit {
namespace {

constexpr const char* service = "org.freedesktop.PolicyKit1";
constexpr const char* path = "/org/freedesktop/PolicyKit1/Authority";
constexpr const char* interface = "org.freedesktop.PolicyKit1.Authority";
constexpr guint32 allowUserInteraction = 1;
constexpr int withdrawTimeoutMilliseconds = 1000;

}  // namespace

Answer checkAuthorization(const dbus::Connection& connection, const std::string& action,
                          bool interactive, const std::string& cancellationId,
                          int timeoutMilliseconds) {
  // The subject is this connection: polkit reads its process and user from
  // the bus, which a caller cannot forge.
  GVariantBuilder subject;
  g_variant_builder_init(&subject, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&subject, "{sv}", "name",
                        g_variant_new_string(connection.uniqueName().c_str()));
  GVariantBuilder details;
  g_variant_builder_init(&details, G_VARIANT_TYPE("a{ss}"));
  GVariant* parameters =
      g_variant_new("((sa{sv})sa{ss}us)", "system-bus-name", &subject, action.c_str(), &details,
                    interactive ? allowUserInteraction : 0u, cancellationId.c_str());

  auto reply = connection.call(service, path, interface, "CheckAuthorization", parameters,
                               "((bba{ss}))", timeoutMilliseconds);
  if (!reply) {
    if (reply.timedOut && interactive) {
      connection.call(service, path, interface, "CancelCheckAuthorization",
                      g_variant_new("(s)", cancellationId.c_str()), "()",
                      withdrawTimeoutMilliseconds);
      return {Answer::Result::timedOut, reply.problem};
    }
    return {Answer::Result::noAnswer, reply.problem};
  }
  gboolean authorized = FALSE;
  gboolean challenge = FALSE;
  GVariant* raw = nullptr;
  g_variant_get(reply.body.get(), "((bb@a{ss}))", &authorized, &challenge, &raw);
  const dbus::Variant resultDetails(raw);
  if (authorized) return {Answer::Result::authorized, {}};
  if (challenge) return {Answer::Result::challenge, {}};
  const gchar* dismissed = nullptr;
  if (g_variant_lookup(resultDetails.get(), "polkit.dismissed", "&s", &dismissed) && dismissed &&
      std::string(dismissed) == "true") {
    return {Answer::Result::dismissed, {}};
  }
  return {Answer::Result::refused, {}};
}

}  // namespace kavori::polkit
