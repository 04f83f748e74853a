// A stand-in for the desktop around the app, on an X display and a session
// bus of its own (bench/app-run/run.sh and scripts/run.sh start both): the
// tray a panel runs, and an eye on the screen.
//
//   kavori-desktop-stand-in screenshots <folder>
//     Saves a picture of the screen a moment after a window comes or goes,
//     as <folder>/<n>-<title>.png, until it is stopped.
//   kavori-desktop-stand-in bench <app program> [runs] [test build]
//     Starts the app that many times (5 by default), each in a fresh home,
//     and prints, per run and as medians: from the start to the tray icon
//     shown; from a click on the icon to the popover's first frame; and, in
//     the last run, the app's resident memory idle and its wake-ups per
//     minute while idle with the popover and the setup window closed. With
//     the test build of the same app (its simulated device confirms at
//     once, where the app asks the desktop's polkit agent), one more start
//     sets it up through its window (its controls pressed through the test
//     build's control socket), signed in through the back end's software
//     phone, and measures its idle once its passkeys are made.
#include <signal.h>
#include <sys/stat.h>

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "TrayHost.hpp"
#include "XWatcher.hpp"

namespace {

// Runs the event loop until `done`, or `limit` milliseconds have passed;
// whether it came.
bool waitFor(const std::function<bool()>& done, int limit) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limit) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

void pause(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  waitFor([&] { return timer.elapsed() >= milliseconds; }, milliseconds + 1000);
}

// Whether the window shows anything but one colour.
bool drawn(quint32 window) {
  const QImage image = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
  if (image.isNull() || image.width() < 2) return false;
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2)
      if (image.pixel(x, y) != first) return true;
  return false;
}

// Each thread's context switches (voluntary and not) by its id: each is a
// wake-up of the app's.
std::map<QString, long> contextSwitches(qint64 pid) {
  std::map<QString, long> switches;
  const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile status(tasks.filePath(task + "/status"));
    if (!status.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("voluntary_ctxt_switches:") ||
          line.startsWith("nonvoluntary_ctxt_switches:"))
        switches[task] += line.mid(line.indexOf(':') + 1).trimmed().toLong();
  }
  return switches;
}

// The wake-ups from `before` to `after`: of the threads that lived through
// both, and of those that came between (a thread that ended between them
// takes its count with it, and would be missed).
long wakeUps(const std::map<QString, long>& before, const std::map<QString, long>& after) {
  long total = 0;
  for (const auto& [thread, count] : after) {
    const auto found = before.find(thread);
    total += count - (found == before.end() ? 0 : found->second);
  }
  return total;
}

long residentKiB(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toLong();
  return -1;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int screenshots(const QString& folder) {
  QDir().mkpath(folder);
  XWatcher display;
  TrayHost tray(QDBusConnection::sessionBus());
  int taken = 0;
  QString latest = QStringLiteral("screen");
  QTimer settle;
  settle.setSingleShot(true);
  settle.setInterval(1500);
  QObject::connect(&settle, &QTimer::timeout, [&] {
    QString name = latest;
    name.replace(QRegularExpression("[^A-Za-z0-9]+"), "-");
    const QString file =
        QStringLiteral("%1/%2-%3.png").arg(folder).arg(++taken, 2, 10, QChar('0')).arg(name);
    QGuiApplication::primaryScreen()->grabWindow(0).save(file, "PNG");
    std::printf("screenshot: %s\n", qPrintable(file));
    std::fflush(stdout);
  });
  QObject::connect(&display, &XWatcher::mapped, [&](quint32 window) {
    const QString title = display.title(window);
    latest = title.isEmpty() ? QStringLiteral("window") : title;
    settle.start();
  });
  QObject::connect(&display, &XWatcher::unmapped, [&](quint32) {
    latest = QStringLiteral("closed");
    settle.start();
  });
  return QCoreApplication::exec();
}

// One request to the test build's control socket (src/TestControl.hpp) and
// its answer's "ok" value; null when it failed.
QJsonValue ask(QLocalSocket& control, const QString& request) {
  control.write((request + "\n").toUtf8());
  if (!control.waitForBytesWritten(5000)) return {};
  while (!control.canReadLine())
    if (!control.waitForReadyRead(10000)) return {};
  const QJsonObject answer = QJsonDocument::fromJson(control.readLine()).object();
  return answer.contains("ok") ? answer["ok"] : QJsonValue();
}

// Presses the control named `name` in the window titled `window` once it is
// shown and enabled; whether it came within a minute.
bool press(QLocalSocket& control, const QString& window, const QString& name) {
  const bool shown = waitFor(
      [&] {
        for (const QJsonValue& element : ask(control, "controls " + window).toArray())
          if (element["name"] == name && element["enabled"].toBool()) return true;
        pause(100);
        return false;
      },
      60000);
  return shown && !ask(control, "press " + window + "\t" + name).isNull();
}

// Sets the test build up through its setup window, its controls pressed
// through its control socket as a person clicks them: "Show QR Code" (the
// sign-in through the back end's software phone), "Turn On" in the provider
// prompt, then "Done". Whether the setup window closed.
bool setUp(const QString& runtime, const XWatcher& display, quint32 setupWindow,
           const std::set<quint32>& shown) {
  QLocalSocket control;
  control.connectToServer(runtime + "/kavori/test-control");
  if (!control.waitForConnected(10000)) return false;
  const QString window = display.title(setupWindow);
  if (!press(control, window, "Show QR Code") || !press(control, "Kavori", "Turn On") ||
      !press(control, window, "Done"))
    return false;
  return waitFor([&] { return !shown.contains(setupWindow); }, 10000);
}

// The app's idle: after a settling time, its resident memory and how often
// its threads were woken over a minute, nothing shown.
void measureIdle(qint64 pid, const char* state) {
  pause(10000);
  const std::map<QString, long> before = contextSwitches(pid);
  QElapsedTimer idle;
  idle.start();
  pause(60000);
  const std::map<QString, long> after = contextSwitches(pid);
  const double minutes = idle.nsecsElapsed() / 60e9;
  long ended = 0;
  for (const auto& [thread, count] : before) ended += after.contains(thread) ? 0 : 1;
  std::printf(
      "idle, %s: resident memory %ld KiB, %.1f wake-ups per minute over %zu threads"
      " (%ld ended meanwhile)\n",
      state, residentKiB(pid), wakeUps(before, after) / minutes, after.size(), ended);
  // Whose they were: by thread, the busiest first.
  std::map<QString, long> byName;
  for (const auto& [thread, count] : after) {
    QFile comm(QStringLiteral("/proc/%1/task/%2/comm").arg(pid).arg(thread));
    // The GUI thread is the process's first; the others by their name (the
    // program's own, unless Qt named them) and id.
    const QString name =
        thread == QString::number(pid)
            ? QStringLiteral("GUI thread")
            : (comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed()
                                              : QString()) +
                  " " + thread;
    const auto found = before.find(thread);
    byName[name] += count - (found == before.end() ? 0 : found->second);
  }
  std::vector<std::pair<long, QString>> busiest;
  for (const auto& [name, count] : byName)
    if (count > 0) busiest.emplace_back(count, name);
  std::sort(busiest.rbegin(), busiest.rend());
  for (const auto& [count, name] : busiest)
    std::printf("  %-24s %.1f per minute\n", qPrintable(name), count / minutes);
  std::fflush(stdout);
}

int bench(const QString& program, int runs, const QString& testBuild) {
  XWatcher display;
  TrayHost tray(QDBusConnection::sessionBus());
  if (!tray.serving()) {
    std::fprintf(stderr, "the session bus has a tray already\n");
    return 1;
  }
  std::vector<double> toTray;
  std::vector<double> toFrame;
  std::optional<quint32> newest;
  std::set<quint32> shown;
  QObject::connect(&display, &XWatcher::mapped, [&](quint32 window) {
    newest = window;
    shown.insert(window);
  });
  QObject::connect(&display, &XWatcher::unmapped, [&](quint32 window) { shown.erase(window); });
  const auto popover = [&]() -> std::optional<quint32> {
    for (const quint32 window : shown)
      if (display.title(window) == "Kavori") return window;
    return std::nullopt;
  };

  // One start of `app` in a fresh home: the figures of its start and of a
  // click; set up through its window first when `signIn`, and its idle
  // measured when `idle`. False when a step did not come.
  const auto start = [&](const QString& app, int run, bool signIn, bool idle) {
    QTemporaryDir home;
    const QString runtime = home.filePath("run");
    QDir().mkpath(runtime);
    ::chmod(runtime.toLocal8Bit().constData(), 0700);
    if (signIn) {
      // The test build's simulated device: a password, each use confirmed
      // at once.
      const QString data = home.filePath("data/kavori");
      QDir().mkpath(data);
      ::chmod(home.filePath("data").toLocal8Bit().constData(), 0700);
      ::chmod(data.toLocal8Bit().constData(), 0700);
      QFile device(data + "/simulated-device.json");
      if (!device.open(QIODevice::WriteOnly)) return false;
      device.write(R"({"passcode": true, "verification": "success"})");
      device.close();
      device.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("XDG_RUNTIME_DIR", runtime);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tray.forget();
    newest.reset();
    const auto end = [&](bool result) {
      ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
      process.waitForFinished(10000);
      return result;
    };

    // From the start to the icon in the tray.
    QElapsedTimer started;
    started.start();
    process.start(app, {});
    if (!waitFor([&] { return !tray.items().isEmpty(); }, 30000)) {
      std::fprintf(stderr, "run %d: no tray icon came\n", run);
      return end(false);
    }
    const double tillTray = started.nsecsElapsed() / 1e6;

    // The setup window opens at the first start. It is closed and the app
    // left to settle, or the person sets the app up through it.
    waitFor([&] { return newest && display.title(*newest) == "Set up Kavori"; }, 10000);
    const std::optional<quint32> setupWindow = newest;
    if (signIn) {
      if (!setupWindow || !setUp(runtime, display, *setupWindow, shown)) {
        std::fprintf(stderr, "run %d: the setup did not end\n", run);
        return end(false);
      }
      // The popover opens once the setup window closed on its last
      // screen; a click closes it.
      if (waitFor([&] { return popover().has_value(); }, 10000)) {
        pause(1000);
        tray.activate();
        waitFor([&] { return !popover(); }, 10000);
      }
    } else if (setupWindow) {
      display.close(*setupWindow);
    }
    pause(3000);

    // From a click on the icon to the popover's first frame.
    newest.reset();
    QElapsedTimer clicked;
    clicked.start();
    tray.activate();
    if (!waitFor([&] { return newest && drawn(*newest); }, 10000)) {
      std::fprintf(stderr, "run %d: no popover came\n", run);
      return end(false);
    }
    const double tillFrame = clicked.nsecsElapsed() / 1e6;
    std::printf("run %d%s: start to tray icon %.1f ms, click to popover's first frame %.1f ms\n",
                run, signIn ? " (test build, set up)" : "", tillTray, tillFrame);
    std::fflush(stdout);
    if (!signIn) {
      toTray.push_back(tillTray);
      toFrame.push_back(tillFrame);
    }

    // A second click closes it.
    pause(1000);
    tray.activate();
    waitFor([&] { return !popover(); }, 10000);
    if (idle) measureIdle(process.processId(), signIn ? "signed in and set up" : "not set up");
    return end(true);
  };

  for (int run = 1; run <= runs; ++run)
    if (!start(program, run, false, run == runs)) return 1;
  std::printf("median of %d: start to tray icon %.1f ms, click to popover's first frame %.1f ms\n",
              runs, median(toTray), median(toFrame));
  std::fflush(stdout);
  if (!testBuild.isEmpty() && !start(testBuild, runs + 1, true, true)) return 1;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() >= 3 && arguments[1] == "screenshots") return screenshots(arguments[2]);
  if (arguments.size() >= 3 && arguments[1] == "bench")
    return bench(arguments[2], arguments.size() >= 4 ? arguments[3].toInt() : 5,
                 arguments.size() >= 5 ? arguments[4] : QString());
  std::fprintf(stderr,
               "usage: kavori-desktop-stand-in screenshots <folder>\n"
               "       kavori-desktop-stand-in bench <app program> [runs] [test build]\n");
  return 2;
}
