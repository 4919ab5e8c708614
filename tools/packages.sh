# Debian packages the build, the tests and the demo need, and a function that
# installs only those that are missing.
QDXC_BUILD_PACKAGES="cmake ninja-build g++ libssl-dev"
QDXC_TEST_PACKAGES="clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev openssl microsocks dante-server pkgconf socat"

qdxc_install_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}
