#!/usr/bin/env bash
# Compares the materials reader of this checkout with that of an older commit (default:
# the one given as NIMBREL_OLD_READER or the first argument) over materials files:
#   bench/materials_compare.sh [commit] [file ...]
# Without files it reads the fuzz corpus (tests/fuzz/corpus/materials), the writer's
# file of each of them (as this checkout writes what it read), and a large file of
# ordinary tables, whose read it also times with both readers.
# Each file is put in one of these classes:
#   same          both read the same database, and tell the same (nothing, or damage)
#   told now      the older read it whole; this one reads the same and tells something
#   told, differs the older read it whole; this one reads it otherwise and tells it
#   SILENT        the older read it whole; this one reads it otherwise without a word
#   mended        the older found damage; this one reads it whole or tells it too
# A SILENT file is listed and makes the script fail; VERBOSE=1 lists every file's class. Both readers are compiled here with
# the Release build's flags from the sources alone (bench/materials_dump.cpp); the older
# sources come from `git archive` into a folder of /tmp, removed at the end.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
old="${1:-${NIMBREL_OLD_READER:-870f114}}"
[ $# -gt 0 ] && shift
work="$(mktemp -d /tmp/nimbrel-materials-compare.XXXXXX)"
trap 'rm -rf "$work"' EXIT

flags=(-std=c++20 -O3 -DNDEBUG -ffp-contract=off -w)
build() {  # build <source root> <output>
  local root="$1" src=()
  for f in materials/Materials.cpp materials/MaterialsFile.cpp materials/MaterialsText.cpp \
           kit/text/CText.cpp kit/archive/ReplacingFile.cpp; do
    [ -f "$root/src/$f" ] && src+=("$root/src/$f")
  done
  g++ "${flags[@]}" -I"$root/src" "$here/bench/materials_dump.cpp" "${src[@]}" -o "$2"
}
mkdir -p "$work/old"
git -C "$here" archive "$old" src/materials src/kit/text src/kit/archive | tar -x -C "$work/old"
build "$work/old" "$work/dump-old" &
build "$here" "$work/dump-new" &
wait

files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  files=("$here"/tests/fuzz/corpus/materials/*)
  # The writer's files: what this checkout writes of each file it read.
  mkdir -p "$work/written"
  for f in "$here"/tests/fuzz/corpus/materials/*; do
    "$work/dump-new" "$f" | sed '1,2d' > "$work/written/$(basename "$f")"
    files+=("$work/written/$(basename "$f")")
  done
  # A large file of ordinary tables (the writer's layout), about 10 MB.
  awk 'BEGIN {
    print "[NIMBREL V5.0]"; print "NIMBREL V5.1"; print "h2"; print "h3"; print " "; print " ";
    print ""; print "[TABLE]"; n = 400; print "total = " n;
    for (t = 0; t < n; ++t) {
      print "Table" t ": ";
      for (r = 1; r <= 800; ++r)
        printf "%.15g %.15g %.15g \n", 0.2 + r * 0.00731, 1.4 + 0.1 / (r + t), 1e-4 * r;
      print "0. 0. 0.";
    }
  }' > "$work/large-tables.ini"
  files+=("$work/large-tables.ini")
  echo "Reading a large file of tables ($(stat -c %s "$work/large-tables.ini") bytes), best of three:"
  printf '  %-8s' "$old:"; "$work/dump-old" --time "$work/large-tables.ini" | sed 's/^[^ ]* //'
  printf '  %-8s' "now:"; "$work/dump-new" --time "$work/large-tables.ini" | sed 's/^[^ ]* //'
fi

declare -A count=()
silent=0
for f in "${files[@]}"; do
  "$work/dump-old" "$f" > "$work/a"
  "$work/dump-new" "$f" > "$work/b"
  oldWhole=$(sed -n '2{/^complete 1 damaged 0 /p}' "$work/a")
  newTold=$(sed -n '2{/^complete 1 damaged 0 /!p}' "$work/b")
  if cmp -s <(sed '1,2d' "$work/a") <(sed '1,2d' "$work/b"); then sameDb=1; else sameDb=0; fi
  if [ -z "$oldWhole" ]; then
    class="mended"
    [ -z "$newTold" ] || class="damaged in both"
  elif [ $sameDb = 1 ]; then
    class="same"
    [ -z "$newTold" ] || class="told now"
  elif [ -n "$newTold" ]; then
    class="told, differs"
  else
    class="SILENT"
    silent=$((silent + 1))
    echo "SILENT: $f"
    diff <(sed '1,2d' "$work/a") <(sed '1,2d' "$work/b") | head -20 || true
  fi
  count[$class]=$(( ${count[$class]:-0} + 1 ))
  [ -z "${VERBOSE:-}" ] || printf '  %-16s %s\n' "$class" "${f#"$here"/}"
done
echo "${#files[@]} files:"
for k in "${!count[@]}"; do printf '  %-16s %d\n' "$k" "${count[$k]}"; done | sort
[ $silent -eq 0 ]
