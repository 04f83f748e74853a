// The module's entry: the view runs on a thread of its own with its own
// event loop, so the program's core never waits on the toolkit and the
// toolkit never runs the core's work. States come in as copies posted to
// that thread; presses go out through the program's plain functions.
#include <xcb/xcb.h>
#include <QApplication>
#include <QMetaObject>
#include <QPixmap>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "ProviderStepView/ProductMark.hpp"
#include "ProviderStepView/ProviderStepView.hpp"
#include "ProviderStepView/StepViewModule.h"

struct KavoriStepView {
  KavoriStepActions actions{};
  std::string iconFile;
  std::thread thread;
  // Written by the view's thread once, before `open` returns, and read only
  // by the caller between `open` and `close`. The loop ends only through
  // `close`, which joins the thread before the struct goes, so the thread
  // never writes them again: a write after the loop would be ordered with
  // the caller's reads only through Qt's own queue, which the thread
  // sanitizer cannot see.
  QObject* receiver = nullptr;
  kavori::ProviderStepView* view = nullptr;
};

namespace {

// The toolkit keeps one application per process for good.
std::atomic<bool> opened{false};

void fail(char* error, std::size_t size, const std::string& message) {
  if (error && size > 0) std::snprintf(error, size, "%s", message.c_str());
}

// Where the toolkit can draw, or why it cannot: when it finds no display it
// ends the process rather than fail, so that is checked first. A platform
// named in QT_QPA_PLATFORM is taken as it is; otherwise Qt draws on X (the
// Wayland platform is not installed), and the display must answer.
std::optional<std::string> whyNoDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform) return std::nullopt;
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return "there is no display to show the step view on";
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool reached = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  if (!reached) return "the display \"" + std::string(display) + "\" cannot be reached";
  return std::nullopt;
}

void run(KavoriStepView* view, std::promise<void> ready) {
  // The application keeps references to both for its whole life.
  static int argc = 1;
  static char name[] = "KavoriCredentialProvider";
  static char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);

  const KavoriStepActions actions = view->actions;
  kavori::ProviderStepView::Actions presses{
      [actions](std::uint64_t serial, std::size_t index) {
        actions.choose(actions.context, serial, index);
      },
      [actions](std::uint64_t serial) { actions.setUp(actions.context, serial); },
      [actions](std::uint64_t serial) { actions.dismiss(actions.context, serial); }};
  {
    QObject receiver;
    // The product's mark, unless the program names an icon of its own.
    kavori::ProviderStepView stepView(std::move(presses),
                                      view->iconFile.empty()
                                          ? kavori::productMark(kavori::ProviderStepView::iconSize,
                                                                application.devicePixelRatio())
                                          : QPixmap(QString::fromStdString(view->iconFile)));
    view->receiver = &receiver;
    view->view = &stepView;
    ready.set_value();
    QApplication::exec();
  }
}

KavoriStepView* openView(const KavoriStepActions* actions, const char* iconFile, char* error,
                         std::size_t errorSize) {
  if (!actions || !actions->choose || !actions->setUp || !actions->dismiss) {
    fail(error, errorSize, "the step view needs all three actions");
    return nullptr;
  }
  if (const std::optional<std::string> reason = whyNoDisplay()) {
    fail(error, errorSize, *reason);
    return nullptr;
  }
  if (opened.exchange(true)) {
    fail(error, errorSize, "the step view was already opened in this process");
    return nullptr;
  }
  auto view = std::make_unique<KavoriStepView>();
  view->actions = *actions;
  if (iconFile) view->iconFile = iconFile;
  std::promise<void> ready;
  std::future<void> started = ready.get_future();
  view->thread = std::thread(run, view.get(), std::move(ready));
  started.wait();
  return view.release();
}

void showState(KavoriStepView* view, const KavoriStepState* state) {
  if (!view || !state) return;
  kavori::ProviderStepState copy = kavori::ProviderStepState::from(*state);
  kavori::ProviderStepView* stepView = view->view;
  QMetaObject::invokeMethod(
      view->receiver, [stepView, copy = std::move(copy)] { stepView->show(copy); },
      Qt::QueuedConnection);
}

void closeView(KavoriStepView* view) {
  if (!view) return;
  // Posted behind every state already posted; the loop ends, then the view
  // and the application go on their own thread.
  // The window is hidden first: the request has ended, so quitting must not
  // close it as the person would.
  kavori::ProviderStepView* stepView = view->view;
  QMetaObject::invokeMethod(
      view->receiver,
      [stepView] {
        stepView->window()->hide();
        QCoreApplication::quit();
      },
      Qt::QueuedConnection);
  view->thread.join();
  delete view;
}

constexpr KavoriStepViewModule module{KAVORI_STEP_VIEW_VERSION, openView, showState, closeView};

}  // namespace

extern "C" __attribute__((visibility("default"))) const KavoriStepViewModule*
kavori_step_view_module(void) {
  return &module;
}
