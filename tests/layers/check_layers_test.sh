#!/usr/bin/env bash
# The layer check on a small tree with one fault of each kind and allowed
# includes beside them: it must name exactly the faults.
set -euo pipefail
check=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/check-layers.sh
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
put() {
    mkdir -p "$tree/$(dirname "$1")"
    printf '%s\n' "${@:2}" >"$tree/$1"
}
put text/ok.h '#include <QString>' '#include <QFont>'
put store/bad.h '#include "store/ok.h"' '#include "sale/counter_sale.h"'
put sale/logic.cpp '#include "sale/logic.h"' '#include "text/ok.h"' '#include <QWidget>' \
    '  #  include <QtWidgets/QLabel>' '#include "sale/ui/window.h"' '#include "widgets/fonts.h"' \
    '#include "logic.moc"'
put sale/ui/window.cpp '#include <QWidget>' '#include "widgets/fonts.h"' '#include "reports/ui/list.h"'
put widgets/fonts.h '#include <QPrinter>' '#include "tables/table_sale.h"'
put extra/new.h '#include <QString>'
# A low folder's window may use the shared widgets, nothing else above it.
put fiscal/ui/records.cpp '#include "widgets/fonts.h"' '#include "sale/counter_sale.h"'

status=0
output=$("$check" "$tree" "$@") || status=$?
echo "$output"
expected="extra/new.h: folder 'extra' is not in the layer list of check-layers.sh
fiscal/ui/records.cpp:2: includes sale/counter_sale.h, from the higher layer sale/
sale/logic.cpp:3: logic includes the Qt Widgets header <QWidget>
sale/logic.cpp:4: logic includes the Qt Widgets header <QtWidgets/QLabel>
sale/logic.cpp:5: logic includes the window header sale/ui/window.h
sale/logic.cpp:6: logic includes the window header widgets/fonts.h
store/bad.h:2: includes sale/counter_sale.h, from the higher layer sale/
widgets/fonts.h:2: includes tables/table_sale.h, from the higher layer tables/"
found=$(grep -v '^[0-9]* include(s) against' <<<"$output")
if [ "$status" -ne 1 ] || [ "$found" != "$expected" ]; then
    echo "FAIL: exit $status; expected exit 1 and exactly:"
    echo "$expected"
    exit 1
fi
echo "PASS"
