#pragma once

#include <memory>

#include "AppFoundation/Configuration.hpp"
#include "MacCore/ContainingApp.hpp"
#include "MacCore/PasskeyAssertionLock.hpp"
#include "MacCore/PasskeyProvider.hpp"
#include "platform/Async.hpp"
#include "platform/Bundle.hpp"
#include "platform/Fatal.hpp"
#include "platform/LocalAuthenticationServices.hpp"
#include "platform/Paths.hpp"
#include "platform/UserVerifier.hpp"

namespace kavori {

// The extension's object graph, built once per controller.
struct Composition {
  PasskeyProvider provider;
  std::shared_ptr<ContainingApp> app;
  PasskeyAssertionLock assertions;

  // The pieces the graph is built over. The pool and the executor must
  // outlive the composition.
  struct Platform {
    const DirectoryBundle* bundle = nullptr;
    UserDirectories directories;
    LocalAuthenticationServices authentication;
    WorkerPool* workers = nullptr;
    Executor core;
    // Receives the fatal errors (a missing configuration key, the app
    // group's defaults or container); it must not return.
    FatalErrorHandler fatal;
  };

  // Builds the graph: the configuration, the app group's defaults, the
  // keychain store of "org.kavori.app" in the shared access group, the
  // diagnostics (the reporting client started when a destination is
  // configured), the "assertion answered" notification, the stored session,
  // the rows, the key store, the authenticator, the containing app, the
  // provider and the lock file in the app group's container.
  static Composition build(const Platform& platform);

  // "Sign in with your passkey", made once per process.
  static const std::string& signingReason();
};

}  // namespace kavori
