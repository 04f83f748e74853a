// The app as the updater's tests lay it out in a bundle, started by the
// relauncher through a small script in the bundle that names the bundle:
//   UpdatedApp --bundle <bundle>
// As the app does at launch, it reads "StartedByUpdate" from the standard
// defaults and removes it; then it notes what it found in
// "$KAVORI_UPDATE_TEST_NOTES/started-<its version>" and ends.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Kavori/BundleFacts.hpp"
#include "platform/FileUserDefaults.hpp"

int main(int argc, char** argv) {
  const char* notes = std::getenv("KAVORI_UPDATE_TEST_NOTES");
  const char* folder = std::getenv("KAVORI_UPDATE_TEST_DEFAULTS_FOLDER");
  const char* suite = std::getenv("KAVORI_UPDATE_TEST_DEFAULTS_SUITE");
  if (argc != 3 || std::string(argv[1]) != "--bundle" || !notes || !folder || !suite) return 2;
  const auto facts = kavori::BundleFacts::read(argv[2]);
  if (!facts) return 3;

  kavori::FileUserDefaults defaults(folder, suite);
  const bool startedByUpdate = defaults.boolean("StartedByUpdate").value_or(false);
  defaults.remove("StartedByUpdate");

  const std::filesystem::path note = std::filesystem::path(notes) / ("started-" + facts->version);
  {
    std::ofstream out(note.string() + ".tmp");
    out << "startedByUpdate " << (startedByUpdate ? "yes" : "no") << "\n"
        << "flagLeft " << (defaults.object("StartedByUpdate") ? "yes" : "no") << "\n";
  }
  std::filesystem::rename(note.string() + ".tmp", note);
  return 0;
}
