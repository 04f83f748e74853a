#!/usr/bin/env bash
# Signs the app's updates, with the openssl command (Ed25519).
#
#   update-signing.sh keygen <private key file>
#       Makes a new key pair. The private key goes into the file (mode 0600;
#       keep it where only whoever publishes updates can read it); the public
#       key is printed, as the build takes it:
#       cmake -DKAVORI_UPDATE_PUBLIC_KEY=<printed text> ...
#   update-signing.sh public-key <private key file>
#       Prints the public key of a key made before.
#   update-signing.sh sign <private key file> <archive> <version> <build> <archive URL> <feed file> [<installed size>]
#       Signs the archive (a tar archive, plain or gzip, xz or zstd, of the
#       new bundle's contents: tar -C Kavori.app -cJf Kavori-1.2.0.tar.xz .)
#       and writes the signed feed that names it: its version and build
#       number (those of its Info.plist), the address it will be downloaded
#       from (HTTPS), its length, SHA-256 and signature, and the bytes its
#       files hold once unpacked (by default counted from the archive).
set -euo pipefail

usage() {
  sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 64
}

publicKey() {
  # The DER form of an Ed25519 public key ends with the key's 32 bytes.
  openssl pkey -in "$1" -pubout -outform DER | tail -c 32 | base64 -w0
  echo
}

signature() {
  openssl pkeyutl -sign -inkey "$1" -rawin -in "$2" | base64 -w0
}

case "${1:-}" in
  keygen)
    [ $# -eq 2 ] || usage
    if [ -e "$2" ]; then
      echo "update-signing.sh: $2 exists; it is not replaced" >&2
      exit 1
    fi
    (umask 077 && openssl genpkey -algorithm ed25519 -out "$2")
    publicKey "$2"
    ;;
  public-key)
    [ $# -eq 2 ] || usage
    publicKey "$2"
    ;;
  sign)
    [ $# -eq 7 ] || [ $# -eq 8 ] || usage
    key=$2 archive=$3 version=$4 build=$5 url=$6 feed=$7
    number='^[0-9]+(\.[0-9]+)*$'
    [[ $version =~ $number ]] || { echo "update-signing.sh: the version is not like 1.2.0" >&2; exit 1; }
    [[ $build =~ $number ]] || { echo "update-signing.sh: the build is not like 118" >&2; exit 1; }
    # Written into JSON as it stands, so no quote, backslash or control character.
    [[ $url =~ ^https?://[^\"\\[:space:][:cntrl:]]+$ ]] || {
      echo "update-signing.sh: the archive URL is not an address" >&2
      exit 1
    }
    if [ $# -eq 8 ]; then
      installed=$8
    else
      installed=$(tar -xOf "$archive" | wc -c)
    fi
    [[ $installed =~ ^[0-9]+$ ]] || { echo "update-signing.sh: the installed size is no number" >&2; exit 1; }
    size=$(stat -c %s "$archive")
    sha=$(sha256sum "$archive" | cut -d' ' -f1)
    archiveSignature=$(signature "$key" "$archive")

    facts=$(mktemp)
    trap 'rm -f "$facts"' EXIT
    printf '{"version":"%s","build":"%s","url":"%s","size":%s,"installedSize":%s,"sha256":"%s","signature":"%s"}' \
      "$version" "$build" "$url" "$size" "$installed" "$sha" "$archiveSignature" >"$facts"
    printf '{"update":"%s","signature":"%s"}\n' "$(base64 -w0 "$facts")" "$(signature "$key" "$facts")" \
      >"$feed.tmp"
    mv "$feed.tmp" "$feed"
    ;;
  *)
    usage
    ;;
esac
