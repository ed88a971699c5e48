# Shared set-up of the end-to-end tests: the binary under test and the fixtures.
BIN="${QUENDRIL_BIN:-$BATS_TEST_DIRNAME/../../build/quendril}"
FIXTURES="$BATS_TEST_DIRNAME/../fixtures"
APACHE_LOGS="$FIXTURES/apache_logs"

# The free report that ends every run that allocated the store with its
# initial capacity.
FREE_1000=$'\nDEBUG: 9024000 Bytes Speicher werden freigegeben'

# The hint after a refused first line looks in the machine's nginx
# configuration; no test reads it.
export QUENDRIL_NGINX_CONF=/dev/null/nginx.conf

# `script -c` runs its command with $SHELL, which a CI runner may leave unset
# or point at dash; the tests quote their commands for bash.
export SHELL=$BASH
