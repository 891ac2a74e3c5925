#!/bin/sh
# The source folders are layers, and no include reaches a layer above its
# own. Inside engine/ each folder may include only the folders below it (and
# itself): control < board < hash < eval < search < module. Outside it,
# platform/ includes nothing of ours but itself, tablebases/ nothing of the
# engine or the front end, and the front end never the engine module's
# folder (it reaches the module through control/engine_interface.h). Prints
# every include that breaks a rule and fails when there is one, or when a
# folder of engine/ has no rule yet. Every form of include counts: quoted or
# in angle brackets, from the top or relative to the file, in any sub-folder.
# Usage: check_layers.sh [source tree]
cd "${1:-$(dirname "$0")/..}" || exit 2

# Engine folder: the engine folders its files may include.
allowed() {
  case $1 in
    control) echo "control" ;;
    board) echo "control board" ;;
    hash) echo "control board hash" ;;
    eval) echo "control board hash eval" ;;
    search) echo "control board hash eval search" ;;
    module) echo "control board hash eval search module" ;;
    *) return 1 ;;
  esac
}

# Folder: the include paths its files may not begin with.
forbidden() {
  case $1 in
    engine) echo "frontend/ tablebases/" ;;
    platform) echo "engine/ frontend/ tablebases/ bench/ tools/ helpers/" ;;
    tablebases) echo "engine/ frontend/" ;;
    frontend) echo "engine/module/" ;;
  esac
}

broken=0
for dir in engine/*/; do
  folder=$(basename "$dir")
  if ! allowed "$folder" >/dev/null; then
    echo "engine/$folder/: a folder without a layer rule"
    broken=$((broken + 1))
  fi
done

# One line per include of every file of the four folders, sub-folders too:
# "file path", the path as the compiler finds it from the tree's top. Quoted
# and angle-bracket includes alike; a quoted one is looked for beside its
# file first (so "../eval/x.h" counts as the file it reaches), then from the
# top, as the include path has it. An include that names no file of the
# tree (a system header) is left out.
includes=$(find engine platform tablebases frontend -type f 2>/dev/null |
  while read -r file; do
    sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*\(["<][^">]*[">]\).*|\1|p' "$file" |
      sed "s|^|$file |"
  done |
  awk '
    function normal(path,   n, parts, out, i, k) {
      n = split(path, parts, "/")
      k = 0
      for (i = 1; i <= n; i++) {
        if (parts[i] == "" || parts[i] == ".") continue
        if (parts[i] == ".." && k > 0 && out[k] != "..") { k--; continue }
        out[++k] = parts[i]
      }
      path = ""
      for (i = 1; i <= k; i++) path = path (i > 1 ? "/" : "") out[i]
      return path
    }
    function exists(path,   line, found) {
      found = (getline line < path) >= 0
      close(path)
      return found
    }
    {
      file = $1
      quoted = substr($2, 1, 1) == "\""
      name = substr($2, 2, length($2) - 2)
      dir = file
      sub(/\/[^\/]*$/, "", dir)
      beside = normal(dir "/" name)
      if (quoted && exists(beside)) print file, beside
      else if (exists(normal(name))) print file, normal(name)
    }')

# The engine folders: each file includes only its own layer and those below.
while read -r file path; do
  case $file in engine/*/*) ;; *) continue ;; esac
  case $path in engine/*/*) ;; *) continue ;; esac
  folder=${file#engine/}
  folder=${folder%%/*}
  used=${path#engine/}
  used=${used%%/*}
  rule=$(allowed "$folder") || continue
  case " $rule " in
    *" $used "*) ;;
    *)
      echo "$file: includes engine/$used/"
      broken=$((broken + 1))
      ;;
  esac
done <<EOF
$includes
EOF

# The outer folders: the paths their files may not reach.
while read -r file path; do
  [ -n "$file" ] || continue
  for prefix in $(forbidden "${file%%/*}"); do
    case $path in
      "$prefix"*)
        echo "$file: includes $path"
        broken=$((broken + 1))
        ;;
    esac
  done
done <<EOF
$includes
EOF

echo "$broken breaks of the layers"
[ "$broken" -eq 0 ]
