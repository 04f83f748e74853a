#include "Kavori/UIModule.hpp"

#include <QQmlEngine>

#include "Kavori/DSTokens.hpp"

// Generated with the module; it registers the module's C++ types.
void qml_register_types_Kavori_UI();

namespace kavori {

void UIModule::addTo(QQmlEngine& engine, DSTokens& tokens) {
  // The module's registration is linked in only if something refers to it;
  // the engine calls it when a view first imports the module.
  [[maybe_unused]] volatile auto registration = &qml_register_types_Kavori_UI;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  tokens.lendTo(engine);
}

}  // namespace kavori
