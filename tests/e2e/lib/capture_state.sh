# shellcheck shell=bash
# shellcheck disable=SC2034,SC2154  # $test_wid is e2e.sh's; what this sets is read there
# Part of e2e.sh: what the real program's capture makes of the typing, as it
# shows from outside: the journal's record of its writes and its start-up, and
# the capture status chip of its title bar.

# writes_from_here, then written: the program has written to its database
# since: the stores of its window refresh on each change and say so in the
# journal, the Keyboard tab's among them, whichever tab shows (not while the
# window is closed: they rest then). For wait_for.
e2e_writes='keyboard_refresh_reason.* reason=db_change'
writes_from_here() { e2e_writes_from=$(crumb_count "$e2e_writes"); }
written() { crumbs_above "$e2e_writes" "$e2e_writes_from"; }
# startup_settled: the start-up's history jobs are over: the Training tab's
# store has loaded, and the Keyboard tab's has refreshed after the launch's
# mastery run.
startup_settled() {
    has_crumb 'training_refresh_reason.* reason=initial' && has_crumb 'keyboard_refresh_reason.* reason=mastery_recompute'
}

# The capture status chip the program's title bar shows ("Paused: secure
# field", "Drill", ...): nothing while capture records, or while the window is
# not on screen.
e2e_chip_pattern='^(Paused|Paused: .*|Drill|Capture unavailable: .*)$'
e2e_chip_in() {  # <listing of tree --showing>
    awk -F'\t' -v chip="$e2e_chip_pattern" '$1 == "Tarnwick" && $2 == "filler" && $3 ~ chip { print $3; exit }' <<<"$1"
}
# shellcheck disable=SC2120
capture_chip() { e2e_chip_in "$(tree --showing)"; }
chip_is() { [ "$(capture_chip)" = "$1" ]; }
# capture_records: the program's window is read, and shows no capture chip.
capture_records() {
    local listing
    listing=$(tree --showing)
    contains "$listing" -E $'^Tarnwick\t' && [ -z "$(e2e_chip_in "$listing")" ]
}
# focus_text_field [<window id>]: the capture test window ($test_wid) in
# front with its text field focused, as the program sees it: the accessibility
# bus reports a field once the focus moves, so Tab goes to the password field
# (the program shows "Paused: secure field") and back (the chip goes). A slow
# bus may miss a move: Tab again then.
# shellcheck disable=SC2120
focus_text_field() {
    local try
    activate "${1:-$test_wid}"
    for try in 1 2 3 4 5 6; do
        xdotool key --delay 150 Tab
        wait_for 3 chip_is 'Paused: secure field' && break
        [ "$try" -lt 6 ] || fail "the program never showed the password field's \"Paused: secure field\" (chip: '$(capture_chip)')"
    done
    for try in 1 2 3 4 5 6; do
        xdotool key --delay 150 Tab
        wait_for 3 capture_records && return 0
    done
    fail "capture did not record in the text field (chip: '$(capture_chip)')"
}

# stored_listings: the program stopped, and what its database holds written
# out for a search ($road is the script's capture_road): the words
# ($work/words.txt), the replays' keys ($work/replays.txt) and every row of
# every table ($work/everything.txt).
stored_listings() {
    stop_program "the program's SIGTERM"
    "$road" dump >"$work/dump.txt" 2>"$work/dump.err" || { cat "$work/dump.err"; fail "dump failed"; }
    "$road" everything >"$work/everything.txt" 2>"$work/everything.err" ||
        { cat "$work/everything.err"; fail "the full dump failed"; }
    grep '^word ' "$work/dump.txt" >"$work/words.txt" || true
    grep '^replay ' "$work/everything.txt" >"$work/replays.txt" || true
}

# nothing_stored_matches <regex> <what>: no listing of stored_listings holds
# <regex> (letter case ignored); else fails with "<what> was stored".
nothing_stored_matches() {
    local listing
    for listing in words replays everything; do
        if grep -qiE "$1" "$work/$listing.txt"; then
            grep -iE "$1" "$work/$listing.txt" | head -20
            fail "$2 was stored ($listing)"
        fi
    done
}
