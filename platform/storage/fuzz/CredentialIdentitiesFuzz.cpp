// The system credential identity file lives in the app group's container,
// where any program of the user can write it; the provider host reads it on
// every request. Any bytes are a list or the store's "unreadable" error, and
// a list read writes back to the same list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "fuzz/ScratchFolder.hpp"
#include "platform/AppGroupCredentialIdentityStore.hpp"
#include "platform/CredentialIdentityStoreError.hpp"

using namespace kavori;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view contents(reinterpret_cast<const char*>(data), size);
  const AppGroupCredentialIdentityStore store(fuzz::scratchFolder());
  {
    std::ofstream out(store.listFile(), std::ios::binary | std::ios::trunc);
    out << contents;
  }
  (void)store.state();
  try {
    const auto entries = store.credentialIdentityEntries();
    const auto again =
        AppGroupCredentialIdentityStore::decoded(AppGroupCredentialIdentityStore::encoded(entries));
    if (again != entries) std::abort();
  } catch (const CredentialIdentityStoreError&) {
  }
  return 0;
}
