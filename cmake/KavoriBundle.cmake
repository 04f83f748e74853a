# Build settings that fill the bundles' information property lists, the way
# the original build's configuration files fill them. An empty setting is
# written as the unresolved build variable, which the programs treat as absent;
# an empty app identifier prefix is left out instead, since the keychain
# access group is that text joined to the app group as it stands.
set(KAVORI_API_BASE_URL "https://api.kavori.example/" CACHE STRING "APIBaseURL")
set(KAVORI_AUTH_BASE_URL "https://auth.kavori.example/" CACHE STRING "AuthBaseURL")
set(KAVORI_APP_GROUP "group.org.kavori.app" CACHE STRING "AppGroup")
set(KAVORI_AUTH_DOMAIN "" CACHE STRING "AuthDomain")
set(KAVORI_DIAGNOSTICS_DSN "" CACHE STRING "DiagnosticsDSN")
set(KAVORI_DIAGNOSTICS_ENVIRONMENT "production" CACHE STRING "DiagnosticsEnvironment")
set(KAVORI_ENVIRONMENT_LABEL "" CACHE STRING "EnvironmentLabel")
set(KAVORI_APP_IDENTIFIER_PREFIX "" CACHE STRING "AppIdentifierPrefix")
# A build is a local (developer) build, short version "0.0.0", reporting to the
# development environment, unless it is told the version it releases.
set(KAVORI_RELEASE_VERSION "" CACHE STRING "CFBundleShortVersionString of a release build; empty for a local build")
set(KAVORI_BUILD_NUMBER "1" CACHE STRING "CFBundleVersion")
# The app's self updates: the signed feed it checks, and the Ed25519 public
# key every feed and archive must be signed with (base64 of its 32 bytes, as
# scripts/update-signing.sh keygen prints it). Both are written into the
# app's bundle only, and only when set; without a feed the app has no self
# updates.
set(KAVORI_UPDATE_FEED_URL "" CACHE STRING "UpdateFeedURL of the app: its update feed (HTTPS); empty for none")
set(KAVORI_UPDATE_PUBLIC_KEY "" CACHE STRING "UpdatePublicKey of the app: the key updates are signed with")
# A build for the local back end (KAVORI_LOCAL_BACKEND, never a release one)
# signs in through that back end's software phone, which keeps its passkey in
# the back end's state folder: the folder the app's bundle names as
# "LocalBackendState" (scripts/run.sh starts the back end over it).
set(KAVORI_LOCAL_BACKEND_STATE "${CMAKE_BINARY_DIR}/local-backend"
    CACHE PATH "LocalBackendState of the app in a build for the local back end")
# Where Kavori/ lays out the app bundle; tests read the built property list.
set(KAVORI_APP_BUNDLE ${CMAKE_BINARY_DIR}/Kavori.app CACHE INTERNAL "")

function(_kavori_setting out value variable)
  if(value STREQUAL "")
    set(${out} "$(${variable})" PARENT_SCOPE)
  else()
    set(${out} "${value}" PARENT_SCOPE)
  endif()
endfunction()

# kavori_bundle(<target> <bundle directory> <bundle identifier> <package type>)
# Lays out <dir>/Contents/Info.plist and puts the target's executable in
# <dir>/Contents/MacOS/.
function(kavori_bundle target directory identifier packageType)
  _kavori_setting(API_BASE_URL "${KAVORI_API_BASE_URL}" API_BASE_URL)
  _kavori_setting(AUTH_BASE_URL "${KAVORI_AUTH_BASE_URL}" AUTH_BASE_URL)
  _kavori_setting(APP_GROUP "${KAVORI_APP_GROUP}" APP_GROUP)
  _kavori_setting(AUTH_DOMAIN "${KAVORI_AUTH_DOMAIN}" AUTH_DOMAIN)
  _kavori_setting(DIAGNOSTICS_DSN "${KAVORI_DIAGNOSTICS_DSN}" DIAGNOSTICS_DSN)
  _kavori_setting(DIAGNOSTICS_ENVIRONMENT "${KAVORI_DIAGNOSTICS_ENVIRONMENT}" DIAGNOSTICS_ENVIRONMENT)
  _kavori_setting(ENVIRONMENT_LABEL "${KAVORI_ENVIRONMENT_LABEL}" ENVIRONMENT_LABEL)
  set(BUNDLE_IDENTIFIER "${identifier}")
  set(BUNDLE_EXECUTABLE "${target}")
  set(BUNDLE_PACKAGE_TYPE "${packageType}")
  if(KAVORI_RELEASE_VERSION STREQUAL "")
    set(MARKETING_VERSION "0.0.0")
  else()
    set(MARKETING_VERSION "${KAVORI_RELEASE_VERSION}")
  endif()
  set(APP_IDENTIFIER_PREFIX "${KAVORI_APP_IDENTIFIER_PREFIX}")
  set(BUILD_NUMBER "${KAVORI_BUILD_NUMBER}")
  foreach(var API_BASE_URL AUTH_BASE_URL APP_GROUP AUTH_DOMAIN DIAGNOSTICS_DSN DIAGNOSTICS_ENVIRONMENT
              ENVIRONMENT_LABEL APP_IDENTIFIER_PREFIX BUNDLE_IDENTIFIER MARKETING_VERSION BUILD_NUMBER)
    string(REPLACE "&" "&amp;" escaped "${${var}}")
    string(REPLACE "<" "&lt;" escaped "${escaped}")
    set(${var} "${escaped}")
  endforeach()
  set(APP_IDENTIFIER_PREFIX_ENTRY "")
  if(NOT APP_IDENTIFIER_PREFIX STREQUAL "")
    set(APP_IDENTIFIER_PREFIX_ENTRY "\t<key>AppIdentifierPrefix</key>\n\t<string>${APP_IDENTIFIER_PREFIX}</string>\n")
  endif()
  set(UPDATE_ENTRIES "")
  if(packageType STREQUAL "APPL")
    set(entries "UpdateFeedURL:KAVORI_UPDATE_FEED_URL" "UpdatePublicKey:KAVORI_UPDATE_PUBLIC_KEY")
    if(KAVORI_LOCAL_BACKEND)
      list(APPEND entries "LocalBackendState:KAVORI_LOCAL_BACKEND_STATE")
    endif()
    foreach(entry ${entries})
      string(REPLACE ":" ";" entry "${entry}")
      list(GET entry 0 key)
      list(GET entry 1 setting)
      if(NOT "${${setting}}" STREQUAL "")
        string(REPLACE "&" "&amp;" escaped "${${setting}}")
        string(REPLACE "<" "&lt;" escaped "${escaped}")
        string(APPEND UPDATE_ENTRIES "\t<key>${key}</key>\n\t<string>${escaped}</string>\n")
      endif()
    endforeach()
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/bundle/Info.plist.in ${directory}/Contents/Info.plist @ONLY)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${directory}/Contents/MacOS)
endfunction()
