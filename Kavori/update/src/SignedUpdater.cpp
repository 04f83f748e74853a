#include "Kavori/SignedUpdater.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <optional>
#include <system_error>

#include "Kavori/BundleFacts.hpp"
#include "Kavori/BundleVersion.hpp"
#include "Kavori/SignedUpdateFeed.hpp"
#include "Kavori/SilentUpdateDriver.hpp"
#include "Kavori/UpdateArchive.hpp"
#include "Kavori/UpdateRelauncher.hpp"
#include "Kavori/UpdateStaging.hpp"
#include "Kavori/UpdateURLPolicy.hpp"
#include "Kavori/UpdaterError.hpp"
#include "platform/Bundle.hpp"
#include "platform/CancellableContinuation.hpp"
#include "platform/Ed25519.hpp"
#include "platform/FileUserDefaults.hpp"
#include "platform/POSIXError.hpp"
#include "platform/SHA256.hpp"

namespace kavori {
namespace {

// An update unpacked and checked, waiting for its install.
struct Staged {
  std::filesystem::path folder;
  // Keeps removeAbandoned away from it while it waits.
  std::shared_ptr<FileDescriptor> hold;
};

void discard(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// What the header fields of an answer may take beside its body.
constexpr std::size_t headerAllowance = 64 * 1024;

asio::awaitable<Bytes> fetch(std::shared_ptr<HTTPClient> http, URL url, std::uint64_t limit,
                             UpdaterErrorCase unavailable, UpdaterErrorCase tooLong) {
  HTTPRequest request("GET", std::move(url));
  // The limit counts the header fields too; a body still longer than
  // `limit` is refused by its reader.
  request.maximumResponseLength = static_cast<std::size_t>(limit) + headerAllowance;
  std::optional<HTTPResponse> response;
  std::exception_ptr failure;
  try {
    response = co_await http->send(std::move(request));
  } catch (const URLError& error) {
    if (error.code() != URLError::dataLengthExceedsMaximum) throw;
    failure = std::make_exception_ptr(UpdaterError(tooLong, "longer than allowed"));
  }
  if (failure) std::rethrow_exception(failure);
  if (response->status != 200) {
    throw UpdaterError(unavailable, "HTTP status " + std::to_string(response->status));
  }
  co_return std::move(response->body);
}

void verifyArchive(const UpdateItem& item, ByteView archive, const Ed25519PublicKey& key) {
  if (archive.size() != item.archiveSize) {
    throw UpdaterError(UpdaterErrorCase::archiveSizeMismatch);
  }
  if (sha256(archive) != item.archiveSHA256) {
    throw UpdaterError(UpdaterErrorCase::archiveDigestMismatch);
  }
  if (!key.isValidSignature(item.archiveSignature, archive)) {
    throw UpdaterError(UpdaterErrorCase::archiveSignatureInvalid);
  }
}

// The unpacked bundle must be this app at the feed's version, with its
// program in place, before it may take the running bundle's place.
void checkStagedBundle(const std::filesystem::path& staging, const BundleFacts& running,
                       const UpdateItem& item) {
  const auto facts = BundleFacts::read(staging);
  if (!facts) throw UpdaterError(UpdaterErrorCase::bundleMismatch, "no readable Info.plist");
  if (facts->identifier != running.identifier) {
    throw UpdaterError(UpdaterErrorCase::bundleMismatch, "another bundle identifier");
  }
  if (facts->version != item.version || facts->build != item.build) {
    throw UpdaterError(UpdaterErrorCase::bundleMismatch, "another version");
  }
  struct stat status {};
  if (::lstat(facts->executable.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
      (status.st_mode & 0111) == 0) {
    throw UpdaterError(UpdaterErrorCase::bundleMismatch, "no program");
  }
}

bool writableByThisUser(const std::filesystem::path& path, int mode) {
  return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

}  // namespace

struct SignedUpdater::State : std::enable_shared_from_this<State> {
  State(std::string feedText, UpdateDriver& driver, Host host, std::shared_ptr<HTTPClient> http,
        WorkerPool& pool, Executor core, std::shared_ptr<Clock> clock,
        std::function<void()> quitApp)
      : feedText(std::move(feedText)),
        driver(&driver),
        host(std::move(host)),
        http(std::move(http)),
        pool(pool),
        core(std::move(core)),
        clock(std::move(clock)),
        quitApp(std::move(quitApp)) {}

  const std::string feedText;
  // Null once the updater is gone: work still under way then stops quietly.
  UpdateDriver* driver;
  const Host host;
  const std::shared_ptr<HTTPClient> http;
  WorkerPool& pool;
  const Executor core;
  const std::shared_ptr<Clock> clock;
  const std::function<void()> quitApp;

  // Known once started.
  bool started = false;
  URL feedURL;
  std::optional<Ed25519PublicKey> key;
  std::optional<BundleFacts> running;
  std::optional<BundleVersion> runningVersion;
  mode_t bundleMode = 0755;

  bool inSession = false;
  bool installing = false;
  bool tidied = false;
  std::optional<Staged> staged;
  Task<void> cycleTask;
  Task<void> automaticChecks;
  Task<void> installTask;

  void checkInBackground() {
    if (!started || installing || inSession || !driver) return;
    inSession = true;
    auto body = [self = shared_from_this()] { return cycle(self); };
    cycleTask = Task<void>::spawn(core, std::move(body));
  }

  // The cycle is over; a ready update that waits keeps the session open.
  void endCycle(std::exception_ptr error) {
    if (!staged) {
      driver->dismissUpdateInstallation();
      inSession = false;
    }
    driver->didFinishUpdateCycle(std::move(error));
  }

  void fail(std::exception_ptr error) {
    driver->showUpdaterError(error, [] {});
    endCycle(std::move(error));
  }

  void discardStaged() {
    if (!staged) return;
    discard(staged->folder);
    staged.reset();
  }

  // From the driver's go-ahead, or as the app quits (then without a relaunch).
  void install(bool relaunch) {
    if (!staged || installing || !driver) return;
    installing = true;
    if (relaunch) {
      auto body = [self = shared_from_this()] { return installAndRelaunch(self); };
      installTask = Task<void>::spawn(core, std::move(body));
      return;
    }
    driver->showInstallingUpdate(true);
    try {
      UpdateStaging::exchange(staged->folder, host.bundle);
      // The old bundle stays in the staging folder until the next start
      // tidies it away: nothing runs from it any more.
      staged.reset();
    } catch (const POSIXError&) {
      discardStaged();
    }
  }

  static asio::awaitable<UpdateChoice> ask(std::function<void(UpdateDriver::Reply)> question) {
    auto start = [question = std::move(question)](CancellableContinuation<UpdateChoice> answer) {
      question([answer](UpdateChoice choice) { answer.resume(choice); });
    };
    std::optional<UpdateChoice> choice;
    try {
      choice = co_await withCancellableContinuation<UpdateChoice>(std::move(start));
    } catch (const CancellationError&) {
      // A reply dropped unanswered declines; so does the updater's end.
    }
    co_return choice.value_or(UpdateChoice::dismiss);
  }

  static asio::awaitable<void> cycle(std::shared_ptr<State> self) {
    if (!self->driver->mayCheckForUpdates()) {
      self->inSession = false;
      co_return;
    }
    if (!self->tidied) {
      // What an earlier run left: an update given up, an old bundle whose
      // relauncher has ended.
      auto tidy = [bundle = self->host.bundle] { UpdateStaging::removeAbandoned(bundle); };
      co_await self->pool.run(std::move(tidy));
      self->tidied = true;
    }

    std::optional<UpdateItem> item;
    std::exception_ptr failure;
    try {
      Bytes document =
          co_await fetch(self->http, self->feedURL, SignedUpdateFeed::maximumSize,
                         UpdaterErrorCase::feedUnavailable, UpdaterErrorCase::feedUnreadable);
      item = SignedUpdateFeed::read(document, *self->key);
    } catch (const CancellationError&) {
      throw;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!self->driver) co_return;
    if (failure) {
      self->fail(failure);
      co_return;
    }
    const auto offered = BundleVersion::parse(item->version, item->build);
    if (!(*offered > *self->runningVersion)) {
      self->driver->didNotFindUpdate();
      self->driver->showUpdateNotFound([] {});
      self->endCycle(std::make_exception_ptr(UpdaterError(UpdaterErrorCase::noUpdate)));
      co_return;
    }

    self->driver->didFindValidUpdate(*item);
    std::function<void(UpdateDriver::Reply)> found = [self,
                                                      item = *item](UpdateDriver::Reply reply) {
      if (self->driver) {
        self->driver->showUpdateFound(item, UpdateStage::notDownloaded, std::move(reply));
      }
    };
    const UpdateChoice choice = co_await ask(std::move(found));
    if (!self->driver) co_return;
    if (choice != UpdateChoice::install) {
      self->endCycle(nullptr);
      co_return;
    }

    self->driver->showDownloadInitiated();
    self->driver->showDownloadDidReceiveExpectedContentLength(item->archiveSize);
    std::optional<Bytes> archive;
    try {
      Bytes bytes = co_await fetch(self->http, item->archiveURL, item->archiveSize,
                                   UpdaterErrorCase::archiveUnavailable,
                                   UpdaterErrorCase::archiveSizeMismatch);
      if (self->driver) self->driver->showDownloadDidReceiveData(bytes.size());
      auto verify = [item = *item, key = *self->key, bytes = std::move(bytes)]() mutable {
        verifyArchive(item, bytes, key);
        return std::move(bytes);
      };
      archive = co_await self->pool.run(std::move(verify));
    } catch (const CancellationError&) {
      throw;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!self->driver) co_return;
    if (failure) {
      self->driver->didFailToDownloadUpdate(*item, failure);
      self->fail(failure);
      co_return;
    }

    // Only a verified archive is unpacked.
    self->driver->showDownloadDidStartExtractingUpdate();
    std::optional<Staged> staged;
    try {
      auto unpack = [bundle = self->host.bundle, running = *self->running, item = *item,
                     mode = self->bundleMode, archive = std::move(*archive)] {
        const std::filesystem::path folder = UpdateStaging::make(bundle);
        try {
          auto hold = std::make_shared<FileDescriptor>(UpdateStaging::hold(folder));
          UpdateArchive::unpack(archive, folder, item.installedSize);
          checkStagedBundle(folder, running, item);
          if (::chmod(folder.c_str(), mode) != 0) throw POSIXError::fromErrno();
          return Staged{folder, std::move(hold)};
        } catch (...) {
          discard(folder);
          throw;
        }
      };
      staged = co_await self->pool.run(std::move(unpack));
    } catch (...) {
      failure = std::current_exception();
    }
    if (!self->driver) {
      if (staged) discard(staged->folder);
      co_return;
    }
    if (failure) {
      self->fail(failure);
      co_return;
    }
    self->driver->showExtractionReceivedProgress(1.0);

    self->staged = std::move(staged);
    std::weak_ptr<State> weak = self;
    auto immediately = [weak] {
      if (const auto state = weak.lock()) state->install(true);
    };
    if (self->driver->willInstallUpdateOnQuit(*item, std::move(immediately))) {
      // The app says when; the check itself is over.
      self->endCycle(nullptr);
      co_return;
    }
    std::function<void(UpdateDriver::Reply)> ready = [self](UpdateDriver::Reply reply) {
      if (self->driver) self->driver->showReadyToInstallAndRelaunch(std::move(reply));
    };
    const UpdateChoice now = co_await ask(std::move(ready));
    if (!self->driver) co_return;
    if (now == UpdateChoice::install) {
      self->install(true);
    } else {
      self->discardStaged();
      self->endCycle(nullptr);
    }
  }

  static asio::awaitable<void> installAndRelaunch(std::shared_ptr<State> self) {
    self->driver->showInstallingUpdate(false);
    std::exception_ptr failure;
    try {
      // Written before anything moves: the new app must find it.
      self->driver->willRelaunchApplication();
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) {
      UpdateRelauncher::Plan plan{self->host.bundle, self->staged->folder,
                                  self->host.standardDefaultsFolder,
                                  self->host.standardDefaultsSuite};
      auto swap = [plan, quitting = self->host.appProcess] {
        UpdateStaging::exchange(plan.previous, plan.bundle);
        try {
          UpdateRelauncher::start(plan, quitting);
        } catch (...) {
          // Without a relauncher the new bundle would never be started
          // checked: the old one goes back.
          UpdateStaging::exchange(plan.previous, plan.bundle);
          throw;
        }
      };
      try {
        co_await self->pool.run(std::move(swap));
      } catch (...) {
        failure = std::current_exception();
      }
      if (failure) {
        try {
          FileUserDefaults(self->host.standardDefaultsFolder, self->host.standardDefaultsSuite)
              .remove(std::string(SilentUpdateDriver::startedByUpdateKey));
        } catch (const std::exception&) {
          // The next start then counts as one after an update: harmless.
        }
      }
    }
    if (!self->driver) co_return;
    if (failure) {
      self->discardStaged();
      self->installing = false;
      self->fail(failure);
      co_return;
    }
    // The old bundle is the relauncher's now.
    self->staged.reset();
    self->quitApp();
  }

  static asio::awaitable<void> checkEveryDay(std::shared_ptr<State> self) {
    for (;;) {
      self->checkInBackground();
      co_await self->clock->sleep(automaticCheckInterval);
    }
  }
};

SignedUpdater::SignedUpdater(std::string feedURL, UpdateDriver& driver, Host host,
                             std::shared_ptr<HTTPClient> http, WorkerPool& pool, Executor core,
                             std::shared_ptr<Clock> clock, std::function<void()> quitApp)
    : state_(std::make_shared<State>(std::move(feedURL), driver, std::move(host), std::move(http),
                                     pool, std::move(core), std::move(clock), std::move(quitApp))) {
}

SignedUpdater::~SignedUpdater() {
  state_->driver = nullptr;
  state_->cycleTask.cancel();
  state_->automaticChecks.cancel();
  state_->installTask.cancel();
  if (state_->staged && !state_->installing) discard(state_->staged->folder);
}

void SignedUpdater::start() {
  auto& s = *state_;
  if (s.started) return;
  const auto feedURL = URL::parse(s.feedText);
  if (!feedURL || !isAllowedUpdateURL(*feedURL)) {
    throw UpdaterError(UpdaterErrorCase::insecureFeedURL);
  }
  const auto info = DirectoryBundle(s.host.bundle).infoDictionary();
  const std::string* keyText = nullptr;
  if (info) {
    const auto entry = info->find(std::string(publicKeyKey));
    if (entry != info->end()) keyText = entry->second.asString();
  }
  Bytes keyBytes;
  if (!keyText || !base64Decode(*keyText, keyBytes) || !Ed25519PublicKey::fromRaw(keyBytes)) {
    throw UpdaterError(UpdaterErrorCase::noPublicKey);
  }
  auto running = BundleFacts::read(s.host.bundle);
  auto runningVersion =
      running ? BundleVersion::parse(running->version, running->build) : std::nullopt;
  if (!runningVersion) throw UpdaterError(UpdaterErrorCase::unreadableBundle);
  struct stat status {};
  if (::stat(s.host.bundle.c_str(), &status) != 0) {
    throw UpdaterError(UpdaterErrorCase::unreadableBundle);
  }
  // The swap renames in the bundle's folder, and the bundle's own ".."
  // changes with it.
  if (!writableByThisUser(s.host.bundle.parent_path(), W_OK | X_OK) ||
      !writableByThisUser(s.host.bundle, W_OK)) {
    throw UpdaterError(UpdaterErrorCase::bundleNotWritable);
  }

  s.feedURL = *feedURL;
  s.key = Ed25519PublicKey::fromRaw(keyBytes);
  s.running = std::move(running);
  s.runningVersion = std::move(runningVersion);
  s.bundleMode = status.st_mode & 07777;
  s.started = true;
  if (s.driver->permissionForAutomaticChecks().automaticChecks) {
    auto body = [self = state_] { return State::checkEveryDay(self); };
    s.automaticChecks = Task<void>::spawn(s.core, std::move(body));
  }
}

bool SignedUpdater::canCheckForUpdates() const {
  return state_->started && !state_->installing;
}

bool SignedUpdater::sessionInProgress() const {
  return state_->inSession;
}

void SignedUpdater::checkForUpdatesInBackground() {
  state_->checkInBackground();
}

void SignedUpdater::applicationWillTerminate() {
  state_->install(false);
}

}  // namespace kavori
