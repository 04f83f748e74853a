// Finishes an update once the app has quit (UpdateRelauncher): started by the
// old app with its process descriptor as descriptor 3.
#include <string>
#include <vector>

#include "Kavori/UpdateRelauncher.hpp"

int main(int argc, char** argv) {
  const auto plan =
      kavori::UpdateRelauncher::parse(std::vector<std::string>(argv + 1, argv + argc));
  if (!plan) return 2;
  return kavori::UpdateRelauncher::run(*plan, 3);
}
