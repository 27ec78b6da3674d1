#!/usr/bin/env bash
# Checks which way the includes under src/ point:
#  - a folder includes only itself and the folders before it in LAYERS; its
#    windows (the ui/ subfolder) also the shared widgets (widgets/);
#  - logic (every file outside app/, widgets/ and the ui/ subfolders) includes no
#    Qt Widgets or Qt PrintSupport header and no window of ours.
# Prints every offending line and fails when there is one.
#
# Usage: check-layers.sh [SRC_DIR [QT_HEADER_DIR...]]
# SRC_DIR defaults to the project's src/; the Qt header folders (those named
# QtWidgets and QtPrintSupport count, others are ignored) default to the system's.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
src=${1:-$repo/src}
shift || true

# Lowest first.
LAYERS=(text store fiscal startup staff widgets print devices reports sale tables app)

declare -A rank=()
for i in "${!LAYERS[@]}"; do rank[${LAYERS[$i]}]=$i; done

widget_dirs=()
for dir in "$@"; do
    case $(basename "$dir") in QtWidgets | QtPrintSupport) widget_dirs+=("$dir") ;; esac
done
if [ ${#widget_dirs[@]} -eq 0 ]; then
    headers=$(qtpaths6 --query QT_INSTALL_HEADERS 2>/dev/null || echo /usr/include/qt6)
    widget_dirs=("$headers/QtWidgets" "$headers/QtPrintSupport")
fi
declare -A widget_header=()
for dir in "${widget_dirs[@]}"; do
    [ -d "$dir" ] || { echo "no Qt header folder $dir" >&2; exit 2; }
    for header in "$dir"/*; do widget_header[$(basename "$header")]=1; done
done

problems=0
complain() {
    echo "$1"
    problems=$((problems + 1))
}

cd "$src"
while IFS= read -r file; do
    folder=${file%%/*}
    if [ -z "${rank[$folder]+set}" ]; then
        complain "$file: folder '$folder' is not in the layer list of ${BASH_SOURCE[0]##*/}"
        continue
    fi
    logic=1
    [[ $folder == app || $folder == widgets || $file == */ui/* ]] && logic=0

    while IFS= read -r line; do
        number=${line%%:*}
        text=${line#*:}
        if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
            target=${BASH_REMATCH[1]}
            target_folder=${target%%/*}
            [ "$target_folder" = "$target" ] && continue # a file beside it, e.g. a .moc
            if [ -n "${rank[$target_folder]+set}" ] && ((rank[$target_folder] > rank[$folder])) &&
                ! [[ $file == */ui/* && $target_folder == widgets ]]; then
                complain "$file:$number: includes $target, from the higher layer $target_folder/"
            elif ((logic)) && [[ $target_folder == widgets || $target == */ui/* ]]; then
                complain "$file:$number: logic includes the window header $target"
            fi
        elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
            target=${BASH_REMATCH[1]}
            if ((logic)) && { [[ $target == QtWidgets/* || $target == QtPrintSupport/* ]] ||
                [ -n "${widget_header[$target]+set}" ]; }; then
                complain "$file:$number: logic includes the Qt Widgets header <$target>"
            fi
        fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' \) | sed 's#^\./##' | sort)

if ((problems)); then
    echo "$problems include(s) against the layers; lowest first: ${LAYERS[*]}"
    exit 1
fi
echo "includes follow the layers: ${LAYERS[*]}"
