# Shared set-up of the tests of what gets installed: the source tree, the
# build whose program is installed, and the directory the Debian package is
# built in.
ROOT=$(cd "$BATS_TEST_DIRNAME/../.." && pwd)
BUILD_DIR="${QUENDRIL_BUILD:-$ROOT/build}"
DEB_DIR="${QUENDRIL_DEB_DIR:-$ROOT/build-deb}"
BIN="$BUILD_DIR/quendril"
MANPAGE="$ROOT/doc/quendril.1"

# The hint after a refused first line looks in the machine's nginx
# configuration; no test reads it.
export QUENDRIL_NGINX_CONF=/dev/null/nginx.conf
