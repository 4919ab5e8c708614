#!/usr/bin/env bash
# Generates a new key set with openssl into the directory given:
#   key-settings.txt     the library's key settings (public halves and the two
#                        symmetric pieces), for -DQDXC_KEY_SETTINGS=
#   handshake-private.pem, collect-private.pem
#                        the private halves, for the test front
#                        (-DQDXC_TEST_KEY_DIR=) or for a deployment's fronts;
#                        they never go into the library.
set -euo pipefail
out=${1:?usage: make-key-settings.sh OUTPUT_DIRECTORY}
mkdir -p "$out"
umask 077

openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -pkeyopt rsa_keygen_pubexp:3 \
  -out "$out/handshake-private.pem" 2>/dev/null
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -pkeyopt rsa_keygen_pubexp:65537 \
  -out "$out/collect-private.pem" 2>/dev/null

modulus() { openssl rsa -in "$1" -noout -modulus | sed 's/^Modulus=//'; }
# "publicExponent: 65537 (0x10001)" -> 010001
exponent() {
  local hex
  hex=$(openssl rsa -in "$1" -noout -text | sed -n 's/^publicExponent: [0-9]* (0x\([0-9a-fA-F]*\))$/\1/p')
  if [ $(( ${#hex} % 2 )) -ne 0 ]; then hex="0$hex"; fi
  echo "$hex" | tr 'a-f' 'A-F'
}

{
  echo "# Key settings: the public halves of the two RSA keys and the two symmetric"
  echo "# pieces, in hexadecimal, big-endian. Made by tools/make-key-settings.sh."
  echo "handshake_rsa_modulus = $(modulus "$out/handshake-private.pem")"
  echo "handshake_rsa_public_exponent = $(exponent "$out/handshake-private.pem")"
  echo "collect_rsa_modulus = $(modulus "$out/collect-private.pem")"
  echo "collect_rsa_public_exponent = $(exponent "$out/collect-private.pem")"
  echo "collect_aes_key = $(openssl rand -hex 16 | tr 'a-f' 'A-F')"
  echo "password_key_piece = $(openssl rand -hex 8 | tr 'a-f' 'A-F')"
} >"$out/key-settings.txt"
