#include "Kavori/UpdaterError.hpp"

namespace kavori {

std::string_view UpdaterError::caseName(UpdaterErrorCase c) {
  switch (c) {
    case UpdaterErrorCase::noUpdate:
      return "noUpdate";
    case UpdaterErrorCase::insecureFeedURL:
      return "insecureFeedURL";
    case UpdaterErrorCase::noPublicKey:
      return "noPublicKey";
    case UpdaterErrorCase::unreadableBundle:
      return "unreadableBundle";
    case UpdaterErrorCase::bundleNotWritable:
      return "bundleNotWritable";
    case UpdaterErrorCase::feedUnavailable:
      return "feedUnavailable";
    case UpdaterErrorCase::feedUnreadable:
      return "feedUnreadable";
    case UpdaterErrorCase::feedSignatureInvalid:
      return "feedSignatureInvalid";
    case UpdaterErrorCase::archiveUnavailable:
      return "archiveUnavailable";
    case UpdaterErrorCase::archiveSizeMismatch:
      return "archiveSizeMismatch";
    case UpdaterErrorCase::archiveDigestMismatch:
      return "archiveDigestMismatch";
    case UpdaterErrorCase::archiveSignatureInvalid:
      return "archiveSignatureInvalid";
    case UpdaterErrorCase::archiveUnreadable:
      return "archiveUnreadable";
    case UpdaterErrorCase::archiveEntryRefused:
      return "archiveEntryRefused";
    case UpdaterErrorCase::archiveTooLarge:
      return "archiveTooLarge";
    case UpdaterErrorCase::bundleMismatch:
      return "bundleMismatch";
    case UpdaterErrorCase::installFailed:
      return "installFailed";
  }
  return "unknown";
}

std::string UpdaterError::description() const {
  switch (kind()) {
    case UpdaterErrorCase::noUpdate:
      return "No update to install.";
    case UpdaterErrorCase::insecureFeedURL:
      return "The update feed is not an HTTPS address.";
    case UpdaterErrorCase::noPublicKey:
      return "The app has no valid key to check updates with.";
    case UpdaterErrorCase::unreadableBundle:
      return "The app's version could not be read.";
    case UpdaterErrorCase::bundleNotWritable:
      return "The app's folder cannot be written by this user, so the app cannot update itself.";
    case UpdaterErrorCase::feedUnavailable:
      return "The update feed could not be fetched.";
    case UpdaterErrorCase::feedUnreadable:
      return "The update feed could not be read.";
    case UpdaterErrorCase::feedSignatureInvalid:
      return "The update feed's signature is not valid.";
    case UpdaterErrorCase::archiveUnavailable:
      return "The update could not be downloaded.";
    case UpdaterErrorCase::archiveSizeMismatch:
      return "The downloaded update is not as long as the feed says.";
    case UpdaterErrorCase::archiveDigestMismatch:
      return "The downloaded update is not the one the feed names.";
    case UpdaterErrorCase::archiveSignatureInvalid:
      return "The downloaded update's signature is not valid.";
    case UpdaterErrorCase::archiveUnreadable:
      return "The downloaded update could not be unpacked.";
    case UpdaterErrorCase::archiveEntryRefused:
      return "The downloaded update holds an entry that cannot be unpacked safely.";
    case UpdaterErrorCase::archiveTooLarge:
      return "The downloaded update unpacks to more than the feed says.";
    case UpdaterErrorCase::bundleMismatch:
      return "The downloaded update is not this app at the version the feed names.";
    case UpdaterErrorCase::installFailed:
      return "The update could not be installed.";
  }
  return "The update failed.";
}

}  // namespace kavori
