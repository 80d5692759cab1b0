# Shared by run.sh, test.sh and fuzz/run.sh: installs the Debian packages the project needs and builds it.

# Fonts: DejaVu covers the Latin, Greek, Cyrillic and Arabic tables, WenQuanYi Micro Hei the Chinese,
# Japanese and Korean ones.
# Printing: qt6-base-dev carries Qt6PrintSupport's CMake files and headers, libqt6printsupport6 the
# library with its CUPS plugin; the print tests render the printed PDF with pdftoppm (poppler-utils).
# Qt's own texts (dialog buttons, file dialogs) in the interface languages: qt6-translations-l10n,
# the qtbase_<language>.qm catalogs under Qt's translations folder.
ARTEMOR_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev libqt6printsupport6 qt6-translations-l10n
  libjpeg-dev libpng-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-dejavu-core fonts-liberation2 fonts-wqy-microhei
  poppler-utils
)

# The second compiler: the toolkit, embedded-picture and style tests are also built with clang
# (test.sh --clang), whose pictures must be the same bytes as GCC's.
ARTEMOR_CLANG_PACKAGES=(clang)
# Only for the fuzz targets (fuzz/run.sh): clang and its run-time libraries, libFuzzer among them.
ARTEMOR_FUZZ_PACKAGES=("${ARTEMOR_CLANG_PACKAGES[@]}" libclang-rt-dev)

# ensure_packages [more packages]: installs ARTEMOR_PACKAGES and the given ones where missing.
ensure_packages() {
  local missing=()
  local p
  for p in "${ARTEMOR_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# build_project DIR [extra cmake arguments]: everything (library layers, program, tests, benchmarks).
# With ARTEMOR_TARGET set (one target, or several separated by spaces), only those and what they need.
build_project() {
  local dir="$1"
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${ARTEMOR_BUILD_TYPE:-Release}" "$@" >/dev/null
  if [ -n "${ARTEMOR_TARGET:-}" ]; then
    local targets
    read -ra targets <<< "$ARTEMOR_TARGET"
    cmake --build "$dir" --parallel "$(nproc)" --target "${targets[@]}"
  else
    cmake --build "$dir" --parallel "$(nproc)"
  fi
}
