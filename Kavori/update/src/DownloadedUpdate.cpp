#include "Kavori/DownloadedUpdate.hpp"

namespace kavori {

void DownloadedUpdate::installNow() {
  Install install = install_.get();
  if (!install) return;
  install_.replace(nullptr);
  install();
}

}  // namespace kavori
