#!/usr/bin/env bash
# End-to-end runs of the example trading client, built against an installed
# copy of the library (by the test InstalledApplication), with the demo
# front on loopback. One scenario per call:
#   end_to_end.sh <installed tree> <demo_front> <scenario>
#   tcp         four runs on one flow path: the first sees the whole
#               exchange, the second resumes both topics and sees only its
#               own notices, restart sees every notice again, quick none of
#               the earlier ones
#   ssl         through a TLS terminator (socat) with a certificate made
#               here, the host name verified; a certificate of another name
#               is refused
#   socks5      through a SOCKS5 proxy (microsocks)
#   nameserver  the front's location from a name server
#   drop        the front drops the link during a query answer
#   gap         the front's private topic skips a sequence number
#   unreachable nothing listens at the locations given: the client gives
#               up at its time limit and says how far it got and where it
#               tried
# Every run must release what it took (descriptors and threads counted by
# the client before and after) and never print the password. Every wait is
# bounded.
set -uo pipefail
tree=$1
front_program=$2
scenario=$3
client=$tree/examples/trading_client
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED ($scenario): $*"
  exit 1
}
[ -x "$client" ] || fail "no trading client in $tree/examples"
[ -x "$front_program" ] || fail "no demo front $front_program"

wait_file() {
  for _ in $(seq 100); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# Starts the demo front with the arguments given; sets front_location and
# front_port (and ns_location when asked for a name server).
start_front() {
  "$front_program" --location-file "$work/front.location" "$@" >"$work/front.log" 2>&1 &
  pids+=($!)
  wait_file "$work/front.location" || { cat "$work/front.log"; fail "the demo front did not start"; }
  front_location=$(cat "$work/front.location")
  front_port=${front_location##*:}
  [ -s "$work/ns.location" ] && ns_location=$(cat "$work/ns.location")
  return 0
}

# Starts a peer program listening on a free loopback port: the word PORT in
# its arguments is replaced by the port tried. Sets peer_port.
start_peer() {
  local name=$1 port pid
  shift
  command -v "$1" >/dev/null || fail "$1 is missing (Debian package $name)"
  for _ in $(seq 20); do
    port=$((20000 + RANDOM % 40000))
    "${@//PORT/$port}" >"$work/$name.log" 2>&1 &
    pid=$!
    for _ in $(seq 30); do
      kill -0 "$pid" 2>/dev/null || break
      if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
        pids+=("$pid")
        peer_port=$port
        return 0
      fi
      sleep 0.1
    done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  cat "$work/$name.log"
  fail "$name did not start listening"
}

# Runs the client (output in $work/<name>.out); sets status.
run_client() {
  local name=$1
  shift
  VORELQDXC_PASSWORD=e2e-secret-password timeout 120 "$client" --broker 9999 --user 1001 \
    --auth-code 0000000000000000 --flow-path "$work/flow/" "$@" >"$work/$name.out" 2>&1
  status=$?
  if grep -q e2e-secret-password "$work/$name.out"; then fail "$name printed the password"; fi
  return 0
}

# expect <run> <count> <extended regular expression>
expect() {
  local n
  n=$(grep -cE "$3" "$work/$1.out")
  if [ "$n" -ne "$2" ]; then
    cat "$work/$1.out"
    fail "$1: $n lines match '$3', expected $2"
  fi
}

# A run that completed the exchange and released everything it took.
expect_completed() {
  if [ "$status" -ne 0 ]; then
    cat "$work/$1.out"
    fail "$1 exited with $status"
  fi
  expect "$1" 1 '^exchange completed'
  expect "$1" 1 '^OnRspOrderInsert .*ErrorID=0'
  expect "$1" 1 '^OnRspQryOrder .*IsLast=1'
  expect "$1" 1 '^OnRspUserLogout .*ErrorID=0'
  expect "$1" 1 '^released: descriptors ([0-9]+) -> \1, threads ([0-9]+) -> \2$'
}

# The notices of one run: instrument status, bulletins, orders, trades.
expect_notices() {
  expect "$1" "$2" '^OnRtnInstrumentStatus '
  expect "$1" "$3" '^OnRtnBulletin '
  expect "$1" "$4" '^OnRtnOrder '
  expect "$1" "$5" '^OnRtnTrade '
}

case "$scenario" in
  tcp)
    start_front
    run_client first --front "$front_location"
    expect_completed first
    expect first 1 '^OnFrontConnected$'
    expect first 1 '^OnRspAuthenticate .*ErrorID=0'
    expect first 1 '^OnRspUserLogin .*ErrorID=0'
    expect_notices first 1 2 2 1
    # Two earlier orders of the user and this run's.
    expect first 3 '^OnRspQryOrder OrderRef='
    run_client resumed --front "$front_location"
    expect_completed resumed
    expect_notices resumed 0 1 2 1
    expect resumed 4 '^OnRspQryOrder OrderRef='
    run_client restarted --front "$front_location" --resume restart
    expect_completed restarted
    expect_notices restarted 1 4 6 3
    run_client quick --front "$front_location" --resume quick
    expect_completed quick
    expect_notices quick 0 1 2 1
    ;;
  ssl)
    command -v openssl >/dev/null || fail "openssl is missing (Debian package openssl)"
    (
      cd "$work" &&
        openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
          -subj /CN=end-to-end-test-ca &&
        for name in localhost other.example; do
          openssl req -newkey rsa:2048 -nodes -keyout "$name.key" -out "$name.csr" -subj "/CN=$name" &&
            printf 'subjectAltName=DNS:%s\n' "$name" >"$name.ext" &&
            openssl x509 -req -in "$name.csr" -CA ca.pem -CAkey ca.key -CAcreateserial \
              -out "$name.crt" -days 2 -extfile "$name.ext" &&
            cat "$name.crt" "$name.key" >"$name.pem" || exit 1
        done
    ) >"$work/openssl.log" 2>&1 || { cat "$work/openssl.log"; fail "certificates not made"; }
    start_front
    ports=()
    for name in localhost other.example; do
      start_peer socat socat "OPENSSL-LISTEN:PORT,bind=127.0.0.1,reuseaddr,fork,verify=0,cert=$work/$name.pem" \
        "TCP:127.0.0.1:$front_port"
      ports+=("$peer_port")
    done
    export SSL_CERT_FILE=$work/ca.pem
    run_client verified --front "ssl://localhost:${ports[0]}"
    expect_completed verified
    expect_notices verified 1 2 2 1
    # The same authority, but the certificate names another host.
    run_client refused --front "ssl://localhost:${ports[1]}" --timeout 8
    [ "$status" -eq 1 ] || fail "a certificate of another host name: exit status $status"
    expect refused 0 '^OnFrontConnected'
    ;;
  socks5)
    start_front
    start_peer microsocks microsocks -i 127.0.0.1 -p PORT
    run_client proxied --front "socks5://127.0.0.1:$front_port/127.0.0.1:$peer_port"
    expect_completed proxied
    expect_notices proxied 1 2 2 1
    ;;
  nameserver)
    start_front --name-server-location-file "$work/ns.location"
    [ -n "${ns_location:-}" ] || fail "no name server location"
    run_client named --name-server "$ns_location"
    expect_completed named
    expect_notices named 1 2 2 1
    ;;
  drop)
    start_front --drop-during-query
    run_client dropped --front "$front_location"
    expect_completed dropped
    expect dropped 1 '^OnFrontDisconnected '
    expect dropped 2 '^OnFrontConnected$'
    expect dropped 2 '^OnRspUserLogin .*ErrorID=0'
    # Every topic notice once, across both sessions.
    expect_notices dropped 1 2 2 1
    ;;
  gap)
    start_front --gap-in-order-notices
    run_client gapped --front "$front_location"
    expect_completed gapped
    expect gapped 1 '^OnFrontDisconnected reason=0x1001$'
    expect gapped 2 '^OnRspUserLogin .*ErrorID=0'
    expect_notices gapped 1 2 2 1
    ;;
  unreachable)
    # Loopback ports that nothing listens on.
    for port in 1 2; do
      if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then fail "port $port is in use"; fi
    done
    run_client fronts --front tcp://127.0.0.1:1 --front tcp://127.0.0.1:2 --timeout 2
    [ "$status" -eq 1 ] || fail "unreachable fronts: exit status $status"
    expect fronts 1 '^exchange not completed: time limit reached, never connected \(tried tcp://127\.0\.0\.1:1, tcp://127\.0\.0\.1:2\)$'
    expect fronts 1 '^released: descriptors ([0-9]+) -> \1, threads ([0-9]+) -> \2$'
    run_client named --name-server tcp://127.0.0.1:1 --timeout 2
    [ "$status" -eq 1 ] || fail "unreachable name server: exit status $status"
    expect named 1 '^exchange not completed: time limit reached, never connected \(tried name server tcp://127\.0\.0\.1:1\)$'
    ;;
  *)
    fail "unknown scenario"
    ;;
esac
echo "end to end ($scenario): passed"
