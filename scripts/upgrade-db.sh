#!/usr/bin/env bash
# Brings a shop's existing database up to what the till needs, after a backup.
#
#   scripts/upgrade-db.sh [OPTIONS] [-- CLIENT OPTIONS]
#
# By default it only inspects the database and prints what it would change. With
# --apply it first writes a backup of the shared tables (mariadb-dump
# --single-transaction, a file named by date and time, checked to be complete),
# then, one ALTER TABLE per table: converts the shared tables to InnoDB, adds the
# columns of db/schema.sql a table lacks (with their defaults), widens the receipt
# and delivery-note number columns to BIGINT (refused, with nothing changed, when
# a text column holds a value that is no number), widens the till's own tables to
# the shop's product codes and names, adds the missing indexes, creates the
# tables that are missing, and creates the procedures that are missing or whose
# text differs from schema.sql. Data is never changed.
# Running it again finds nothing more to do.
#
# On a server of a chain of servers (scripts/chain-setup.sh) the centre is
# upgraded first, then the branches: a column the centre has added is there before
# a branch writes it, and one it has widened takes the rows of the branches not
# upgraded yet (slave_type_conversions). The centre's upgrade writes the version
# it reached into retezec_verze (db/chain.sql) into its binlog; a branch's is
# refused, with nothing changed, until that version has come down, and so is any
# chain server's whose connections do not apply the tables db/chain-tables.txt
# lists (docs/technik.md, section 13).
#
#   --apply              change the database (after the backup)
#   --database NAME      the shop's database (default: prodej)
#   --backup-dir DIR     where the backup goes (default: the current folder)
#   --lock-wait SECONDS  how long to wait for a table a running till uses (default 60)
#   --no-binlog          the changes are not written to the server's binlog: on each
#                        server of a chain of replicating servers, which are upgraded
#                        one by one (a change replicated too would meet itself); a
#                        chain server's upgrade without it is refused
#
# CLIENT OPTIONS go to mariadb and mariadb-dump: the server and an account that
# may alter the tables, e.g. -- -h 192.168.1.10 -u root --password=...
# (or put them into ~/.my.cnf). Without them: the project's private server
# (scripts/db.sh, PRODEJ_DB_DIR). Stop the tills first: a MyISAM table changed
# during the backup would not be consistent with the others.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
schema=${PRODEJ_SCHEMA:-$repo/db/schema.sql}
[ -f "$schema" ] || schema=$(dirname "${BASH_SOURCE[0]}")/schema.sql # installed beside it
apply=
database=prodej
backup_dir=.
lock_wait=60
binlog=
while [ $# -gt 0 ]; do
    case "$1" in
    --apply) apply=1 ;;
    --database) database=${2:?}; shift ;;
    --backup-dir) backup_dir=${2:?}; shift ;;
    --lock-wait) lock_wait=${2:?}; shift ;;
    --no-binlog) binlog="SET SESSION sql_log_bin = 0;" ;;
    --) shift; break ;;
    -h | --help) sed -n '2,40p' "$0"; exit 0 ;;
    *) echo "upgrade-db.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
if [ $# -gt 0 ]; then
    client_options=("$@")
else
    dir=$(realpath -m "${PRODEJ_DB_DIR:-$repo/.db}")
    client_options=(--no-defaults "--socket=$dir/mysqld.sock" -uroot)
fi
case "$database" in
*[!A-Za-z0-9_]* | "") echo "upgrade-db.sh: bad database name '$database'" >&2; exit 2 ;;
esac

sql() { mariadb "${client_options[@]}" --batch --skip-column-names "$database" "$@"; }
value() { printf "'%s'" "$1"; } # names from schema.sql: letters, digits, underscores

# The shipped schema: "T table", "C table column definition" per column, then
# "K table index col1,col2" per key.
shape=$(awk '
    /^CREATE TABLE / { t = $3; print "T " t; next }
    t && /^\)/ { t = ""; next }
    t && /^  [a-z][a-z0-9_]* / && $1 !~ /^(PRIMARY|KEY|UNIQUE)$/ { d = $0; sub(/^ *[a-z0-9_]+ /, "", d); sub(/,$/, "", d); print "C " t " " $1 " " d; next }
    t && /^ *PRIMARY KEY/ { c = $0; sub(/.*\(/, "", c); sub(/\).*/, "", c); gsub(/ /, "", c); print "K " t " PRIMARY " c; next }
    t && /^ *KEY / { c = $0; sub(/.*\(/, "", c); sub(/\).*/, "", c); gsub(/ /, "", c); print "K " t " " $2 " " c }
' "$schema")
create_statement() { awk -v t="$1" '$0 ~ "^CREATE TABLE " t " \\(" { on = 1 } on { print } on && /;$/ { exit }' "$schema"; }
procedure_names() { awk '/^CREATE PROCEDURE / { n = $3; sub(/\(.*/, "", n); print n }' "$schema"; }
procedure_text() { # name: its CREATE PROCEDURE up to its END, with the delimiters
    printf 'DELIMITER //\n'
    awk -v n="$1" '$0 ~ "^CREATE PROCEDURE " n "\\(" { on = 1 } on { print } on && /^END \/\// { exit }' "$schema" |
        sed 's/^CREATE PROCEDURE /CREATE OR REPLACE PROCEDURE /' # its grants stay
    printf 'DELIMITER ;\n'
}
# A procedure's text as schema.sql has it and as the server keeps it, compared
# without comments (the client strips them before the server sees the text) and
# without blank ends of lines.
schema_procedure() { awk -v n="$1" '$0 ~ "^CREATE PROCEDURE " n "\\(" { on = 1 } on { if (/^END \/\//) { print "END"; exit } print }' "$schema"; }
server_procedure() {
    sql --raw -e "SELECT CONCAT('CREATE PROCEDURE ', name, '(', param_list, ')\n', body_utf8) FROM mysql.proc WHERE db = DATABASE() AND type = 'PROCEDURE' AND LOWER(name) = $(value "$1")"
}
plain() { sed -E 's/(^|[[:space:]])--([[:space:]].*)?$//; s/[[:space:]]+$//' | grep -v '^$' || true; }

# Existing tables and their engines; index prefixes; number column types.
declare -A engine=()
while read -r t e; do engine[$t]=$e; done < <(sql -e "SELECT LOWER(table_name), engine FROM information_schema.tables WHERE table_schema = DATABASE() AND table_type = 'BASE TABLE'")
indexes=$(sql -e "SELECT LOWER(table_name), GROUP_CONCAT(LOWER(column_name) ORDER BY seq_in_index) FROM information_schema.statistics WHERE table_schema = DATABASE() GROUP BY table_name, index_name")
has_index() { # table columns: an index begins with these columns
    awk -v t="$1" -v c="$2" '$1 == t && ($2 == c || index($2, c ",") == 1) { found = 1 } END { exit !found }' <<<"$indexes"
}
columns=$(sql -e "SELECT LOWER(table_name), LOWER(column_name) FROM information_schema.columns WHERE table_schema = DATABASE()")
auto_tables=$(sql -e "SELECT DISTINCT LOWER(table_name) FROM information_schema.columns WHERE table_schema = DATABASE() AND extra LIKE '%auto_increment%'")
has_column() { grep -qx "$1	$2" <<<"$columns"; }
column_change() { # table column: the MODIFY that widens a number column, or nothing
    sql -e "SELECT CONCAT('MODIFY \`', column_name, '\` BIGINT', IF(is_nullable = 'YES', ' NULL', ' NOT NULL'), IFNULL(CONCAT(' DEFAULT ', IF(column_default = 'NULL' OR TRIM(BOTH '''' FROM column_default) REGEXP '^-?[0-9]+\$', TRIM(BOTH '''' FROM column_default), IF(is_nullable = 'YES', 'NULL', '0'))), '')) FROM information_schema.columns WHERE table_schema = DATABASE() AND LOWER(table_name) = $(value "$1") AND LOWER(column_name) = $(value "$2") AND NOT (data_type = 'bigint' OR (data_type = 'decimal' AND numeric_precision - numeric_scale >= 10))"
}
not_numbers() { # table column: how many values of a text column are no whole number
    sql -e "SELECT IF(data_type IN ('bigint', 'int', 'mediumint', 'smallint', 'tinyint', 'decimal'), 0, NULL) FROM information_schema.columns WHERE table_schema = DATABASE() AND LOWER(table_name) = $(value "$1") AND LOWER(column_name) = $(value "$2")" | grep -qx 0 && { echo 0; return; }
    sql -e "SELECT COUNT(*) FROM \`$1\` WHERE \`$2\` IS NOT NULL AND TRIM(\`$2\`) NOT REGEXP '^-?[0-9]{1,18}\$'"
}
# The till's own tables take product codes, names and order names from the
# receipt lines: as wide as the shop's receipt columns.
widen_own() { # table
    sql -e "SELECT CONCAT('MODIFY \`', o.column_name, '\` VARCHAR(', u.character_maximum_length, ')', IF(o.is_nullable = 'YES', ' NULL', ' NOT NULL'), IFNULL(CONCAT(' DEFAULT ', o.column_default), '')) FROM information_schema.columns o JOIN information_schema.columns u ON u.table_schema = o.table_schema AND LOWER(u.table_name) = 'uctenky' AND LOWER(u.column_name) = LOWER(o.column_name) WHERE o.table_schema = DATABASE() AND LOWER(o.table_name) = $(value "$1") AND LOWER(o.column_name) IN ('jkpov', 'nazev', 'stul') AND u.character_maximum_length > o.character_maximum_length"
}
existing_procedures=$(sql -e "SELECT LOWER(routine_name) FROM information_schema.routines WHERE routine_schema = DATABASE() AND routine_type = 'PROCEDURE'")
missing_procedures=()
changed_procedures=()
for p in $(procedure_names); do
    if ! grep -qx "$p" <<<"$existing_procedures"; then
        missing_procedures+=("$p")
    elif [ "$(schema_procedure "$p" | plain)" != "$(server_procedure "$p" | plain)" ]; then
        changed_procedures+=("$p")
    fi
done

# The plan: one statement per table, so that a big table is copied once.
plan=()
missing_tables=()
refused=()
for t in $(awk '$1 == "T" { print $2 }' <<<"$shape"); do
    if [ -z "${engine[$t]:-}" ]; then
        missing_tables+=("$t")
        continue
    fi
    changes=()
    [ "${engine[$t]}" = InnoDB ] || changes+=("ENGINE=InnoDB")
    # Columns of the schema the shop's table lacks, with their defaults.
    added=" "
    while read -r _ _ c definition; do
        has_column "$t" "$c" && continue
        # A table has one auto-increment column at most: a shop's own key stays.
        [[ "$definition" == *AUTO_INCREMENT* ]] && grep -qx "$t" <<<"$auto_tables" && continue
        changes+=("ADD COLUMN \`$c\` $definition")
        added+="$c "
    done < <(awk -v t="$t" '$1 == "C" && $2 == t' <<<"$shape")
    if [ "$t" = uctenky ]; then
        for c in cisuctenky vydejka; do
            has_column "$t" "$c" || continue
            change=$(column_change "$t" "$c")
            [ -z "$change" ] && continue
            bad=$(not_numbers "$t" "$c")
            if [ "$bad" != 0 ]; then
                refused+=("$t.$c: $bad hodnot není celé číslo; převod na BIGINT by je změnil na 0. Opravte je nejprve ručně.")
                continue
            fi
            changes+=("$change")
        done
    fi
    if [ "$t" = udalosti ] || [ "$t" = bony ]; then
        while read -r change; do
            [ -z "$change" ] || changes+=("$change")
        done < <(widen_own "$t")
    fi
    while read -r _ _ name cols; do
        has_index "$t" "$cols" && continue
        # Keys only over columns the table has (or gets here).
        keyed=1
        for c in ${cols//,/ }; do
            has_column "$t" "$c" || [[ "$added" == *" $c "* ]] || keyed=
        done
        [ -n "$keyed" ] || continue
        [ "$name" = PRIMARY ] && name=${t}_klic
        changes+=("ADD INDEX \`$name\` (${cols//,/, })")
    done < <(awk -v t="$t" '$1 == "K" && $2 == t' <<<"$shape")
    if [ ${#changes[@]} -gt 0 ]; then
        joined=$(printf ', %s' "${changes[@]}")
        plan+=("ALTER TABLE \`$t\` ${joined:2};")
    fi
done

if [ ${#refused[@]} -gt 0 ]; then
    echo "Databáze $database: tyto sloupce nelze bezpečně převést, nic nebylo změněno:" >&2
    for r in "${refused[@]}"; do echo "  $r" >&2; done
    exit 1
fi

# This server's place in a chain of servers (chain-setup.sh): a branch reads the
# centre over its connection "centre", the centre each branch over "b<CODE>";
# before the first connection, prepare's role in retezec_server tells.
connections=$(mariadb "${client_options[@]}" -e "SHOW ALL SLAVES STATUS\G" 2>/dev/null |
    awk '$1 == "Connection_name:" { name = $2 } $1 == "Replicate_Do_Table:" { print name " " $2 }') || true
role=
[ -z "${engine[retezec_server]:-}" ] || role=$(sql -e "SELECT role FROM retezec_server LIMIT 1")
if grep -q '^centre ' <<<"$connections"; then
    role=P
elif [ -z "$role" ] && grep -q '^b' <<<"$connections"; then
    role=C
fi
# The version this script brings a database to: a checksum of the tables, columns,
# keys and procedures of schema.sql, the same wherever the same schema.sql runs.
schema_version=$({ echo "$shape"; for p in $(procedure_names); do schema_procedure "$p" | plain; done; } |
    sha256sum | cut -c1-16)
centre_version=
[ -z "${engine[retezec_verze]:-}" ] || centre_version=$(sql -e "SELECT verze FROM retezec_verze WHERE domena = 1")
stamp=
[ "$role" != C ] || [ "$centre_version" = "$schema_version" ] || stamp=1

changes=$((${#plan[@]} + ${#missing_tables[@]} + ${#missing_procedures[@]} + ${#changed_procedures[@]}))
if [ $changes -eq 0 ] && [ -z "$stamp" ]; then
    echo "Databáze $database: není co měnit."
    exit 0
fi

# A chain server is changed only when the change cannot stop a line or lose a row
# on the way: see the top of this file.
chain_refuse() {
    echo "Databáze $database na $([ "$role" = P ] && echo "serveru pobočky" || echo "centrále"): $1" >&2
    echo "Nic nebylo změněno." >&2
    exit 1
}
if [ -n "$role" ]; then
    [ -z "$apply" ] || [ -n "$binlog" ] ||
        chain_refuse "každý server řetězce se upravuje sám, bez zápisu do binlogu: upgrade-db.sh --apply --no-binlog."
    [ -n "${engine[retezec_verze]:-}" ] ||
        chain_refuse "chybí tabulka retezec_verze: na každém serveru řetězce spusťte nejprve chain-setup.sh prepare z tohoto balíčku."
    if [ "$role" = P ]; then direction=dolu; else direction=nahoru; fi
    wanted=$(bash "$(dirname "${BASH_SOURCE[0]}")/chain-setup.sh" tables $direction | sort)
    while read -r name applied; do
        { [ "$role" = P ] && [ "$name" = centre ]; } || { [ "$role" = C ] && [[ "$name" == b* ]]; } || continue
        applied=$(tr ',' '\n' <<<"$applied" | sed '/^$/d' | sort)
        lacking=$(comm -23 <(echo "$wanted") <(echo "$applied") | paste -sd, -)
        extra=$(comm -13 <(echo "$wanted") <(echo "$applied") | paste -sd, -)
        [ -z "$lacking$extra" ] || chain_refuse "spojení $name nepřebírá tabulky podle chain-tables.txt (${lacking:+chybí $lacking}${lacking:+${extra:+; }}${extra:+navíc $extra}): vložte do konfigurace serveru nový výstup chain-setup.sh options a server restartujte."
    done <<<"$connections"
    if [ "$role" = P ] && [ "$centre_version" != "$schema_version" ]; then
        chain_refuse "pobočka se upravuje až po centrále. Centrála má verzi databáze ${centre_version:-(žádnou)}, tento balíček $schema_version: upravte nejprve centrálu (upgrade-db.sh --apply --no-binlog) a počkejte, až pobočka převezme její změny (spojení centre běží)."
    fi
fi

echo "Databáze $database: potřebné změny"
for t in "${missing_tables[@]}"; do echo "  vytvořit tabulku $t (podle schema.sql)"; done
for statement in "${plan[@]}"; do echo "  $statement"; done
for p in "${missing_procedures[@]}"; do echo "  vytvořit proceduru $p() (podle schema.sql)"; done
for p in "${changed_procedures[@]}"; do echo "  nahradit proceduru $p() (její text se liší od schema.sql)"; done
[ -z "$stamp" ] || echo "  zapsat verzi databáze centrály $schema_version (do binlogu: převezmou ji pobočky)"
if [ -z "$apply" ]; then
    echo "Nic nebylo změněno. Se zálohou a změnami: upgrade-db.sh --apply"
    exit 0
fi

# The centre's version, once everything else is done: into the binlog on purpose
# (also with --no-binlog), so that the branches get it after the centre's changes.
stamp_version() {
    [ -n "$stamp" ] || return 0
    echo "  verze databáze centrály: $schema_version"
    sql -e "INSERT INTO retezec_verze (domena, verze, zmeneno) VALUES (1, $(value "$schema_version"), NOW(6))
        ON DUPLICATE KEY UPDATE verze = VALUES(verze), zmeneno = VALUES(zmeneno)" ||
        { echo "Verzi databáze centrály se nepodařilo zapsat; změny jsou hotové, spusťte skript znovu." >&2; exit 1; }
}

# The backup of the shared tables that exist, with the procedures (the centre's
# version alone changes none of them).
if [ $changes -eq 0 ]; then
    stamp_version
    echo "Hotovo."
    exit 0
fi
mkdir -p "$backup_dir"
backup=$(realpath -m "$backup_dir/$database-zaloha-$(date +%Y%m%d-%H%M%S).sql")
existing=()
for t in $(awk '$1 == "T" { print $2 }' <<<"$shape"); do
    [ -n "${engine[$t]:-}" ] && existing+=("$t")
done
echo "Záloha: $backup"
if ! mariadb-dump "${client_options[@]}" --single-transaction --routines --hex-blob \
    --default-character-set=utf8mb4 "$database" "${existing[@]}" >"$backup"; then
    echo "Zálohu se nepodařilo zapsat; databáze nebyla změněna." >&2
    exit 1
fi
# A dump that stopped half-way (a full disk) has no closing line.
if [ ! -s "$backup" ] || ! tail -n 1 "$backup" | grep -q '^-- Dump completed'; then
    echo "Záloha $backup není úplná; databáze nebyla změněna." >&2
    exit 1
fi
echo "Záloha zapsána: $(du -h "$backup" | cut -f1)"

restore="mariadb ${client_options[*]} $database < $backup"
fail() {
    echo "Úprava selhala u: $1" >&2
    echo "Tabulky upravené před chybou zůstávají upravené (data se nemění); ostatní jsou beze změny." >&2
    echo "Po odstranění příčiny lze skript spustit znovu. Návrat k původnímu stavu ze zálohy:" >&2
    echo "  $restore" >&2
    exit 1
}
# The tables' data goes over as it is: no strict checks of old values.
session="$binlog SET SESSION sql_mode = 'NO_ENGINE_SUBSTITUTION', lock_wait_timeout = $lock_wait;"
for t in "${missing_tables[@]}"; do
    echo "  vytvářím $t"
    printf '%s\nSET NAMES utf8mb4;\n%s\n' "$session" "$(create_statement "$t")" | sql || fail "CREATE TABLE $t"
    widened=$(widen_own "$t" | paste -sd, -)
    [ -z "$widened" ] || sql -e "$session ALTER TABLE \`$t\` $widened;" || fail "ALTER TABLE $t $widened"
done
for statement in "${plan[@]}"; do
    echo "  $statement"
    start=$(date +%s)
    sql -e "$session $statement" || fail "$statement"
    echo "    hotovo za $(( $(date +%s) - start )) s"
done
for p in "${missing_procedures[@]}" "${changed_procedures[@]}"; do
    echo "  vytvářím $p()"
    { echo "$binlog SET NAMES utf8mb4;"; procedure_text "$p"; } | sql || fail "CREATE PROCEDURE $p"
done
stamp_version
echo "Hotovo. Záloha zůstává v $backup."
if [ ${#missing_tables[@]} -gt 0 ]; then
    user_option=
    case "$role" in C) user_option=" --chain" ;; P) user_option=" --branch" ;; esac
    echo "Nové tabulky (${missing_tables[*]}): spusťte znovu příkazy z db-user.sh --print$user_option, aby je uživatel pokladny smel používat."
fi
