#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/ReportingAttachment.hpp"

namespace kavori {

// What the client adds to records: tags to every event, attributes to every
// metric, attachments to every event. The client's own scope applies to all
// later records; a copy of it, changed by a per-event callback, to one event.
class ReportingScope {
 public:
  void setTag(std::string key, std::string value) { tags_[std::move(key)] = std::move(value); }
  void removeTag(const std::string& key) { tags_.erase(key); }
  void setAttribute(std::string key, std::string value) {
    attributes_[std::move(key)] = std::move(value);
  }
  void removeAttribute(const std::string& key) { attributes_.erase(key); }
  void addAttachment(ReportingAttachment attachment) {
    attachments_.push_back(std::move(attachment));
  }

  const std::map<std::string, std::string>& tags() const { return tags_; }
  const std::map<std::string, std::string>& attributes() const { return attributes_; }
  const std::vector<ReportingAttachment>& attachments() const { return attachments_; }

  bool operator==(const ReportingScope&) const = default;

 private:
  std::map<std::string, std::string> tags_;
  std::map<std::string, std::string> attributes_;
  std::vector<ReportingAttachment> attachments_;
};

}  // namespace kavori
