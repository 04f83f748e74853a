// The built module through its C interface, as the program uses it: opened
// with dlopen, its view on its own thread, presses handed back through the
// program's plain functions. One view per process, so one test opens it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMetaObject>
#include <QPushButton>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ProviderStepView/StepViewModule.h"

namespace {

// The presses as they arrive on the view's thread.
struct Recorder {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::string> presses;

  void add(std::string press) {
    const std::lock_guard lock(mutex);
    presses.push_back(std::move(press));
    arrived.notify_all();
  }
  // Real time only bounds a broken run.
  std::vector<std::string> waitFor(std::size_t count) {
    std::unique_lock lock(mutex);
    arrived.wait_for(lock, std::chrono::seconds(30), [&] { return presses.size() >= count; });
    return presses;
  }

  static void choose(void* context, std::uint64_t serial, std::size_t index) {
    static_cast<Recorder*>(context)->add("choose " + std::to_string(serial) + " " +
                                         std::to_string(index));
  }
  static void setUp(void* context, std::uint64_t serial) {
    static_cast<Recorder*>(context)->add("setUp " + std::to_string(serial));
  }
  static void dismiss(void* context, std::uint64_t serial) {
    static_cast<Recorder*>(context)->add("dismiss " + std::to_string(serial));
  }
};

const KavoriStepViewModule& loadModule() {
  void* handle = ::dlopen(KAVORI_STEP_VIEW_MODULE, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) throw std::runtime_error(::dlerror());
  const auto entry = reinterpret_cast<KavoriStepViewEntry>(::dlsym(handle, KAVORI_STEP_VIEW_ENTRY));
  if (!entry) throw std::runtime_error("no entry");
  return *entry();
}

// Runs `work` on the view's thread, after everything posted there before.
void onViewThread(const std::function<void()>& work) {
  QMetaObject::invokeMethod(qApp, work, Qt::BlockingQueuedConnection);
}

// The sheet: the view's one window.
QWidget* sheet() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->objectName() == "providerStepSheet") return window;
  return nullptr;
}

TEST(StepViewModule, ShowsEachStateOnItsOwnThreadAndHandsBackThePresses) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const KavoriStepViewModule& module = loadModule();
  EXPECT_EQ(module.version, KAVORI_STEP_VIEW_VERSION);

  Recorder recorder;
  const KavoriStepActions actions{&recorder, &Recorder::choose, &Recorder::setUp,
                                  &Recorder::dismiss};
  char error[256] = "";
  KavoriStepView* view = module.open(&actions, nullptr, error, sizeof error);
  ASSERT_NE(view, nullptr) << error;
  // The toolkit has one application per process: a second view is refused.
  EXPECT_EQ(module.open(&actions, nullptr, error, sizeof error), nullptr);
  EXPECT_STREQ(error, "the step view was already opened in this process");

  KavoriStepState signedOut{};
  signedOut.serial = 3;
  signedOut.step = KAVORI_STEP_NO_SESSION;
  module.show(view, &signedOut);
  onViewThread([] {
    QWidget* window = sheet();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->width(), 260);
    window->findChild<QPushButton*>("setUp")->click();
  });
  EXPECT_EQ(recorder.waitFor(1), std::vector<std::string>{"setUp 3"});

  // The texts are copied: the state's storage may go once `show` returns.
  {
    std::vector<std::string> texts = {"Northwind Health", "Nurse", "ana@northwind.example",
                                      "Contoso Labs"};
    const KavoriStepIdentity identities[] = {{texts[0].c_str(), texts[1].c_str(), texts[2].c_str()},
                                             {texts[3].c_str(), nullptr, nullptr}};
    std::string rpId = "login.example.com";
    KavoriStepState choice{};
    choice.serial = 4;
    choice.step = KAVORI_STEP_NO_SESSION;
    choice.hasChoice = 1;
    choice.choiceRpId = rpId.c_str();
    choice.identities = identities;
    choice.identityCount = 2;
    module.show(view, &choice);
    for (std::string& text : texts) text.assign(text.size(), '#');
    rpId.assign(rpId.size(), '#');
  }
  onViewThread([] {
    QWidget* window = sheet();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->width(), 340);
    auto* row = window->findChild<QPushButton*>("identity-1");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->accessibleName(), "Contoso Labs");
    row->click();
  });
  EXPECT_EQ(recorder.waitFor(2).back(), "choose 4 1");

  // Nothing to show: the window goes.
  KavoriStepState signingIn{};
  signingIn.serial = 5;
  module.show(view, &signingIn);
  onViewThread([] { EXPECT_FALSE(sheet()->isVisible()); });

  module.close(view);
  EXPECT_EQ(recorder.waitFor(2).size(), 2u);
}

TEST(StepViewModule, WithoutADisplayItSaysSoInsteadOfEndingTheProcess) {
  const KavoriStepViewModule& module = loadModule();
  Recorder recorder;
  const KavoriStepActions actions{&recorder, &Recorder::choose, &Recorder::setUp,
                                  &Recorder::dismiss};
  const struct {
    const char* display;
    const char* message;
  } cases[] = {
      {nullptr, "there is no display to show the step view on"},
      {"", "there is no display to show the step view on"},
      // No X server listens there.
      {":9731", "the display \":9731\" cannot be reached"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.display ? c.display : "unset");
    ::unsetenv("QT_QPA_PLATFORM");
    if (c.display) {
      ::setenv("DISPLAY", c.display, 1);
    } else {
      ::unsetenv("DISPLAY");
    }
    char error[256] = "";
    EXPECT_EQ(module.open(&actions, nullptr, error, sizeof error), nullptr);
    EXPECT_STREQ(error, c.message);
  }
}

}  // namespace
