#!/usr/bin/env bash
# The automatic backup of a whole installation (savrow A: copying the folders, gbak of the
# client database, the archive at level 9) side by side with the server's utility and the
# ZIP tool doing the same work by hand: gbak -b of the database, then zip -9 -r of the
# folders and the backup file. Data: a database of about 200 MB and 200 MB of files (half
# random bytes, half text).
# Usage: bench/backup_bench.sh [work folder, default /tmp/backup-bench]
#        SAVROW=<built savrow> DBTOOL=<built velmaro-dbtool> to skip the Release build.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
work="${1:-/tmp/backup-bench}"
mb="${BACKUP_BENCH_MB:-200}"

# the tools of the reference
need=()
command -v zip >/dev/null || need+=(zip)
command -v gbak >/dev/null || need+=(firebird3.0-utils)
command -v isql-fb >/dev/null || need+=(firebird3.0-utils)
if ((${#need[@]})); then
    apt-get install -y "${need[@]}" >/dev/null
fi

if [[ -z "${SAVROW:-}" || -z "${DBTOOL:-}" ]]; then
    build="$root/build/bench-backup"
    bench_build -DVELMARO_TESTS=OFF "$build" \
        "platform/rtl;platform/fb;platform/net;platform/registry;platform/winsys;platform/native;platform/ui;velmaro/core;velmaro/dbadmin;tools/common;tools/savrow;tools/pellwick" \
        savrow velmaro-dbtool
    SAVROW="$build/velmaro/app/savrow"
    DBTOOL="$build/velmaro/dbadmin/velmaro-dbtool"
fi

home="$work/installation"
db="$home/Datenbanken/Firma.fdb"
if [[ ! -f "$home/velmaro.ini" ]]; then
    rm -rf "$home"
    mkdir -p "$home/Datenbanken" "$home/Settings" "$home/Reports/0" "$home/Zeichnungen" \
        "$home/Daten/Dokumente" "$home/Daten/Archiv"
    : >"$home/velmaro"
    printf '[LAYOUT]\nAPPNAME_SHORT=Velmaro\n' >"$home/qvc.dll"
    cat >"$home/velmaro.ini" <<INI
[System Configuration]
PathReports=$home/Reports
PathImages=$home/Zeichnungen
PathDocuments=$home/Daten/Dokumente
PathArchive=$home/Daten/Archiv

[Database Server]
ProgramUser=SYSDBA

[Database 0]
DBName=Firma
ServerIP=localhost
ServerType=LOCAL
DatabasePath=$db
INI
    QT_QPA_PLATFORM=offscreen "$DBTOOL" create "$db" --user >/dev/null
    # about 1 KB a row
    rows=$((mb * 1024))
    isql-fb -q -user SYSDBA "$db" >/dev/null <<SQL
create table BENCH_DATEN (ID integer not null primary key, TEXT1 varchar(500), TEXT2 varchar(500));
commit;
set term ^;
execute block as
declare i integer = 0;
begin
  while (i < $rows) do begin
    insert into BENCH_DATEN values (:i,
      lpad('', 500, uuid_to_char(gen_uuid()) || ' Kunde ' || :i),
      lpad('', 500, uuid_to_char(gen_uuid())));
    i = i + 1;
  end
end^
set term ;^
commit;
SQL
    half=$((mb / 2))
    for n in 1 2 3 4; do
        head -c $((half * 1024 * 1024 / 4)) /dev/urandom >"$home/Daten/Archiv/archiv$n.bin"
        head -c $((half * 1024 * 1024 / 4 * 3 / 4)) /dev/urandom | base64 >"$home/Daten/Dokumente/dokument$n.txt"
    done
    for n in $(seq 1 200); do
        printf 'Vorlage %d\n%0500d\n' "$n" 0 >"$home/Reports/0/vorlage$n.rtm"
    done
fi
echo "database: $(du -m "$db" | cut -f1) MB, files: $(du -cm "$home/Daten" "$home/Reports" | tail -1 | cut -f1) MB"

out="$work/out"
ref="$work/ref"
cat >"$work/savrow.sh" <<EOS
#!/usr/bin/env bash
set -e
rm -rf "$out"; mkdir -p "$out"
VELMARO_HOME="$home" QT_QPA_PLATFORM=offscreen "$SAVROW" A "$out" true true false
EOS
cat >"$work/reference.sh" <<EOS
#!/usr/bin/env bash
set -e
rm -rf "$ref"; mkdir -p "$ref/T/DB/0"
ISC_USER=SYSDBA gbak -b "$db" "$ref/T/DB/0/Firma.bak"
cd "$home"
zip -9 -r -q -n .gif:.png:.z:.zip:.zoo:.arc:.lzh:.arj:.taz:.tgz:.lha:.rar:.ace:.cab:.gz:.gzip:.jar "$ref/archiv.zip" velmaro.ini Settings Reports Zeichnungen Daten
cd "$ref/T"
zip -9 -r -q "$ref/archiv.zip" DB
EOS
chmod +x "$work"/*.sh

# best wall seconds of three runs; a failing run stops the benchmark
bench_best 3 savrow "$work/savrow.sh"
bench_best 3 reference "$work/reference.sh"
tool=${bench_wall[savrow]} reference=${bench_wall[reference]}
unzip -tq "$out/Datensicherung Velmaro.qvb" >/dev/null
echo "savrow A:           ${tool} s, $(du -m "$out/Datensicherung Velmaro.qvb" | cut -f1) MB"
echo "gbak -b + zip -9 -r: ${reference} s, $(du -m "$ref/archiv.zip" | cut -f1) MB"
echo "ratio: $(bench_ratio "$tool" "$reference")"
