#pragma once

class QQmlEngine;

namespace kavori {

class DSTokens;

// The app's QML module, "Kavori.UI": its views, controls and assets are
// compiled into the program; an engine sees them once this has run.
struct UIModule {
  // Lets `engine` import the module and lends it `tokens`, which must
  // outlive it.
  static void addTo(QQmlEngine& engine, DSTokens& tokens);
};

}  // namespace kavori
