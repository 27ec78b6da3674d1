# What the desktop tests share (sourced): screenshots, the windows of a real X
# server with a window manager, and the keyboard, as xdotool drives them. The test
# sets `shots` (the screenshots' folder), `work` (its scratch folder, the tills'
# logs in work/till*/prodej.log) and `pids` (what the cleanup stops) first.

shot() { import -window root "$shots/$1.png" 2>/dev/null || true; }
fail() {
    shot failure
    echo "FAIL: $*" >&2
    for log in "$work"/till*/prodej.log; do
        [ -f "$log" ] && { echo "--- $log"; cat "$log"; } >&2
    done
    exit 1
}
# The visible window whose title matches the pattern; waits for it, at most 30 s.
# A search fails outright when a window goes while it looks at it (a dialog
# closing): it is asked again, for 30 s at most.
window() {
    local id
    for _ in $(seq 1 300); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1) || true
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    fail "no window '$1'"
}
activate() {
    local id
    id=$(window "$1")
    xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus --sync "$id"
}
keys() { xdotool key --clearmodifiers --delay 60 "$@"; }
typed() { xdotool type --delay 60 "$1"; }

# A display with a window manager, for the rest of the test.
start_display() {
    local display
    exec 5<> <(:)
    Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    read -r -t 30 display <&5 || fail "Xvfb did not start"
    export DISPLAY=:$display
    unset QT_QPA_PLATFORM
    openbox >"$work/openbox.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 1 100); do xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 && break; sleep 0.1; done
}
