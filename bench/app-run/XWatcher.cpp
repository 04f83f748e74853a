/*
 * Follows top-level windows over its own xcb connection. The constructor asks the root window for
 * its children's map and unmap events, a socket notifier calls `read` when the connection has
 * input, and `read` turns those events into signals. Titles and atoms are fetched with blocking
 * round trips, while a close request is sent without waiting for the window to act on it.
 */
#include "XWatcher.hpp"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

XWatcher::XWatcher() {
  connection_ = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection_)) throw std::runtime_error("no X display");
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection_);
  notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_),
                                                QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &XWatcher::read);
}

XWatcher::~XWatcher() {
  // The notifier watches the connection's descriptor, so it must go before the disconnect closes
  // that.
  notifier_.reset();
  xcb_disconnect(connection_);
}

void XWatcher::read() {
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
    // The top bit marks an event sent by another client; masking it off leaves the type.
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_MAP_NOTIFY) {
      const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
      if (map->event == root_) Q_EMIT mapped(map->window);
    } else if (type == XCB_UNMAP_NOTIFY) {
      const auto* unmap = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
      if (unmap->event == root_) Q_EMIT unmapped(unmap->window);
    }
    std::free(event);
  }
}

xcb_atom_t XWatcher::atom(const char* name) const {
  // The 0 makes the server create an atom that does not exist yet; a failed request gives
  // XCB_ATOM_NONE.
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name),
      nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

QString XWatcher::title(quint32 window) const {
  // The UTF-8 title is tried first; WM_NAME is read only when that is missing, of another type or
  // empty.
  for (const auto& [property, type] : {std::pair(atom("_NET_WM_NAME"), atom("UTF8_STRING")),
                                       std::pair(static_cast<xcb_atom_t>(XCB_ATOM_WM_NAME),
                                                 static_cast<xcb_atom_t>(XCB_ATOM_STRING))}) {
    // The length counts 32-bit units, so at most 4096 bytes of a title are read.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, property, type, 0, 1024), nullptr);
    if (!reply) continue;
    const QString text = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)),
                                           xcb_get_property_value_length(reply));
    std::free(reply);
    if (!text.isEmpty()) return text;
  }
  return {};
}

void XWatcher::close(quint32 window) const {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = atom("WM_PROTOCOLS");
  message.data.data32[0] = atom("WM_DELETE_WINDOW");
  message.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection_);
}
