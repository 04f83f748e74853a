#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/Date.hpp"
#include "platform/ReportingBreadcrumb.hpp"
#include "platform/ReportingEvent.hpp"
#include "platform/ReportingOptions.hpp"
#include "platform/ReportingScope.hpp"
#include "platform/ReportingUser.hpp"

namespace kavori {

// The crash and usage reporting client: what leaves the computer as events,
// breadcrumbs and metrics. Every operation is synchronous, never fails and
// may be called from any thread; records are handed over at once and sent
// later, on the client's own thread. Before `start` and after `close` every
// record is ignored.
class ReportingClient {
 public:
  using ScopeCallback = std::function<void(ReportingScope&)>;
  using Attributes = std::map<std::string, std::string>;

  virtual ~ReportingClient() = default;

  // True from a successful start until close.
  virtual bool isRunning() const = 0;
  // Starts the client with the options; a client already running keeps its
  // own. The scope, user and trail start empty.
  virtual void start(ReportingOptions options) = 0;
  // Changes the scope of all later records.
  virtual void configureScope(const ScopeCallback& configure) = 0;
  // Later records carry this user; nothing: none.
  virtual void setUser(std::optional<ReportingUser> user) = 0;

  // Queues an event with the scope's tags (its own win) and the trail as it
  // is now, after the event filter.
  virtual void capture(ReportingEvent event) = 0;
  // The same, with the scope as `scope` changes it for this event only.
  virtual void capture(ReportingEvent event, const ScopeCallback& scope) = 0;
  // Adds to the trail.
  virtual void addBreadcrumb(ReportingBreadcrumb breadcrumb) = 0;

  // A counter increment, and one value of a distribution; each with the
  // scope's attributes (its own win), after the metric filter.
  virtual void count(std::string name, std::int64_t value, Attributes attributes) = 0;
  virtual void distribution(std::string name, double value, std::string unit,
                            Attributes attributes) = 0;

  // Blocks until every record handed over so far has left (sent, or refused
  // by the destination), a send has failed (the records wait on disk for a
  // later try), or `timeout` seconds have passed. True when nothing is left
  // waiting. Never call it from a filter.
  virtual bool flush(TimeInterval timeout) = 0;
  // Stops the client. Records handed over but not sent stay queued on disk
  // for the next start.
  virtual void close() = 0;
};

}  // namespace kavori
