# The demo installation that scripts/run uses when there is none yet: an
# installation folder on SQLite with a few groups, and the sample file.
# shellcheck shell=bash

make_demo_installation() {
  local demo=$1 root=$2
  [ -f "$demo/MELDO.sqlite" ] && return 0
  mkdir -p "$demo"
  cat >"$demo/artikelgroep-import.ini" <<INI
; Demo installation: the article groups live in MELDO.sqlite in this folder.
[opslag]
soort = sqlite
INI
  sqlite3 "$demo/MELDO.sqlite" <"$root/schema/sqlite.sql"
  sqlite3 "$demo/MELDO.sqlite" <<'SQL'
INSERT INTO ArtikelGroepstam (artg_Artikelgroep, artg_Omschrijving, artg_AldocLeverancierskode, artg_Merk, Uid, TmsCreate, TmsUpdate)
VALUES (1000, 'Zomerbanden (oud)', 'MI100', 'Michelin', 1, '2026-01-05 09:00:00.000', '2026-01-05 09:00:00.000'),
       (1001, 'Winterbanden (oud)', NULL, 'Vredestein', 1, '2026-01-05 09:00:00.000', '2026-01-05 09:00:00.000'),
       (1002, 'Velgen (oud)', 'VE200,VE201', 'Borbet', 1, '2026-01-05 09:00:00.000', '2026-01-05 09:00:00.000');
SQL
  echo "Demo-installatie gemaakt in $demo (database MELDO.sqlite, voorbeeldbestand voorbeeld/artikelgroepen.csv)." >&2
}
