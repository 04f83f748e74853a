#include "MacCore/PasskeyAssertionLock.hpp"

#include "platform/LockFile.hpp"

namespace kavori {

FileDescriptor PasskeyAssertionLock::openFile() const {
  return LockFile(file_).open();
}

std::shared_ptr<const PasskeyAssertionLock::Hold> PasskeyAssertionLock::hold() const {
  return std::make_shared<const Hold>(LockFile(file_).holdShared());
}

bool PasskeyAssertionLock::isHeld() const {
  return LockFile(file_).isLockedElsewhere();
}

}  // namespace kavori
