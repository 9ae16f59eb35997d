# A throw-away PostgreSQL cluster on a free loopback port, for the tests that
# run the store over ODBC against a real server.
# shellcheck shell=bash

pg_bindir() { ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1; }

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

# Starts the cluster and exports AGI_PG_PORT, AGI_PG_PASSWORD and AGI_PG_CTL
# (a command that takes "stop" or "start", for the tests that stop the server).
# Prints why and returns 1 when no server can be started here.
start_test_postgres() {
  local bindir; bindir=$(pg_bindir)
  if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
    echo "PostgreSQL is not installed; the ODBC tests will be skipped." >&2
    return 1
  fi
  local run=()
  local owner; owner=$(id -un)
  if [ "$(id -u)" -eq 0 ]; then
    owner=postgres
    run=(runuser -u postgres --)
  fi
  AGI_PG_DIR=$(mktemp -d /tmp/agi-pg.XXXXXX)
  chown "$owner" "$AGI_PG_DIR"
  chmod 700 "$AGI_PG_DIR"
  AGI_PG_PORT=$(free_port)
  AGI_PG_PASSWORD="pg-$RANDOM-$RANDOM"
  if ! "${run[@]}" "$bindir/initdb" -D "$AGI_PG_DIR/data" -U postgres --auth-local=trust --auth-host=scram-sha-256 \
        -E UTF8 --locale=C.UTF-8 >"$AGI_PG_DIR/initdb.log" 2>&1; then
    echo "initdb failed (see $AGI_PG_DIR/initdb.log); the ODBC tests will be skipped." >&2
    return 1
  fi
  cat >"$AGI_PG_DIR/pgctl" <<SH
#!/usr/bin/env bash
exec ${run[*]} "$bindir/pg_ctl" -D "$AGI_PG_DIR/data" -l "$AGI_PG_DIR/server.log" -w -t 30 \\
  -o "-p $AGI_PG_PORT -k $AGI_PG_DIR -c listen_addresses=127.0.0.1 -c fsync=off -c log_statement=${AGI_PG_LOG_STATEMENT:-none}" "\$@"
SH
  chmod 755 "$AGI_PG_DIR/pgctl"
  if ! "$AGI_PG_DIR/pgctl" start >/dev/null; then
    echo "PostgreSQL did not start (see $AGI_PG_DIR/server.log); the ODBC tests will be skipped." >&2
    return 1
  fi
  "${run[@]}" "$bindir/psql" -h "$AGI_PG_DIR" -p "$AGI_PG_PORT" -U postgres -q -v ON_ERROR_STOP=1 -d postgres \
    -c "CREATE ROLE \"SA\" LOGIN PASSWORD '$AGI_PG_PASSWORD'" \
    -c "CREATE DATABASE artikelgroep OWNER \"SA\"" >/dev/null
  export AGI_PG_PORT AGI_PG_PASSWORD AGI_PG_DIR
  export AGI_PG_CTL="$AGI_PG_DIR/pgctl"
}

stop_test_postgres() {
  [ -n "${AGI_PG_DIR:-}" ] || return 0
  [ -x "$AGI_PG_DIR/pgctl" ] && "$AGI_PG_DIR/pgctl" stop -m immediate >/dev/null 2>&1 || true
  rm -rf "$AGI_PG_DIR"
}
