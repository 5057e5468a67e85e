#!/usr/bin/env bash
# The start-up table, measured from outside on the real program on a private
# test desktop with onboarding done: for a new database and for each history
# (its own fixtures: bulk fixtures of the program's schema whose last day is
# yesterday, so that no day lies after today on the real clock; made by
# tarnwick_bench_startup's makeRecentFixture when missing or a day old, one
# year some 1.6 GB, five years some 8.4 GB), the launch to capture running
# (the `tap_created_successfully` breadcrumb), the time from launch until the
# program is idle (the first sample after capture from which it spends under
# 5 % of a core over the next 2 s; "never" when not within the span) and its
# processor time until then, the peak resident memory (sampled every 250 ms)
# and the time a quit takes (TERM to exit); then the same for launches with
# the one-time fills pending, as after an update (each on a new copy of the
# fixture, every marker of the fills cleared, the copy out of the page cache,
# running until idle), and once more on the copy of the plain launches with
# the markers of its fills cleared again: an update meets a history whose
# other one-time work is done. The plain launches: warm page cache. Each launch also prints its
# slow scheduled reads, from the breadcrumbs, one per read as
# "label:intent/lane:<count>x:worst=queue_delay_ms+execution_ms".
#
#   bench/startup_app.sh [build folder of the program and tests] [fixtures folder]
#
# STARTUP_APP_SHORT=1: one launch of each kind in place of three, 20 s spans.
# STARTUP_APP_DAYS="365 1825" picks the histories (default 365: five years
# needs some 17 GB free for the fixture and its copy).
# STARTUP_APP_ONLY="new recent-365d" runs only the rows it names.
# STARTUP_APP_SECONDS sets a plain launch's span (30 s; 20 short),
# STARTUP_APP_FIRST_SECONDS the longest a launch with fills pending runs
# (600 s). STARTUP_APP_KEEP=folder keeps a history's data folder there after
# its launches (the fills done) and starts from it when it is there.
# STARTUP_APP_HOURS_APART=h runs the plain launches h, 2h, 3h hours ahead of
# the real clock (libfaketime; the monotonic clock left alone), each one a
# day's first launch: the mastery run due, the session planned anew, the
# tabs' kept results stale. Each launch prints the Training and Keyboard
# tabs' first loads ("tabs_first_ms=training:<ms>,keyboard:<ms>").
# STARTUP_APP_RSS_SERIES=folder keeps each launch's samples ("ms rss_mb
# anon_mb file_mb cpu_ms" lines) there, with its breadcrumbs beside them
# (and a launch with the fills pending, its main thread's traced waits).
# A launch with the fills pending also prints the longest slice of work of
# its main thread from capture to quit (the time between one wait for events
# and the next, traced with perf, or strace where perf may not trace: what
# holds up a frame or a key) and how many slices took over 16 ms; then the
# same for the slices begun once the window was seen mapped (the one before
# builds and paints its first frame).
#
# Figures (one-year bulk fixture, fixture clock, its fills done before, 45 s
# launches, on a shared machine at load 20-33; launches 1 / 2 / 3):
#   before: idle 16.5 / 9.0 / 9.6 s, processor 13.8 / 10.4 / 11.5 s, capture
#     1.2 / 0.44 / 0.61 s, peak 156 / 156 / 160 MB, quit 0.40 / 0.50 / 0.35 s;
#     third launch: 15 slow reads, a tab's read queued up to 2.0 s behind the
#     per-key reasons' 1.8 s read, four Training refreshes of about 1 s.
#   after:  idle 6.2 / 5.7 / 6.7 s, processor 10.1 / 9.5 / 9.1 s, capture
#     0.48 / 0.48 / 0.61 s, peak 156 / 160 / 157 MB, quit 0.29 / 0.46 /
#     0.46 s; third launch: 5 slow reads, a tab's read queued 0.7 s at most,
#     one Training refresh.
#   then (the sweep's partial index, the old words' error kinds kept per
#   week, problem words and learner windows read once; one launch after the
#   first on a filled copy, load 2-11): one year idle 2.9-3.1 s after launch
#   (capture at ~0.4 s), processor 5.0-7.4 s; five years (10.1 M words)
#   idle 2.9 s, processor 5.1-5.2 s, where it was 25.8-27.9 s and 34-38 s;
#   quit 0.23-0.45 s. Left: the overview's start-up refresh, a foreground
#   read of ~250 ms at one year and ~560 ms at five.
#   then (the overview refresh's whole-history reads on the utility lane,
#   one kept read of the daily peaks for the launch's readers; load under 2,
#   five launches each, the first after the other history's launches): one
#   year idle 2.3-3.4 s, processor 3.8-4.2 s (6.4 in that first launch), the
#   refresh's foreground read 130-260 ms; five years (a new copy) idle
#   2.9-3.1 s, processor 4.4-4.9 s (5.7 once), that read 170-310 ms; peak
#   154-163 MB; quit 0.22-0.36 s.
#   then (Today's older bests kept in the settings, the diagnosis's month
#   read five days at a time, the stored application rows and the Month's
#   word accuracy read with the history, All Time's time lost a year at a
#   time; a slower phase of the shared machine, load under 1, 20 s launches):
#   five years, the last build and this one launched in turn on one copy,
#   three each: before 20-25 slow-read lines, 0-12 of them over twice their
#   budget, the foreground refresh read 229-287 ms, processor 4.6-7.2 s;
#   after 0-5 slow-read lines, none over twice its budget, that read under
#   its 120 ms budget, processor 5.5-6.8 s, idle 2.9-3.4 s (the processor
#   time varies by 1.5 s between launches of one build). Five more five-year
#   launches: idle 3.1-3.9 s, processor 5.1-7.4 s, no read over twice its
#   budget; one year: idle 2.6-3.4 s, processor 4.5-7.1 s; peak 154-163 MB;
#   quit 0.26-0.36 s.
#   then (the language probe loads no dictionary, the word lists' warm-up
#   builds its corpus maps in a third of the time; load under 2, 20 s
#   launches, the kept copies): one year launches 2 and 3 idle 2.7 s after
#   launch, processor 3.3-4.2 s, peak 117-121 MB; five years idle 3.0-3.3 s
#   (capture at 0.37-0.42 s), processor 4.4-4.6 s, peak 114 MB; no slow
#   read in either; quit 0.10-0.11 s. The first launch on each copy: five
#   years idle 7.7 s, processor 9.0 s (9.4 s and 11.1 s before); one year
#   4.8 s and 8.4 s (6.0 s and 10.4 s). A new database: idle 1.1-1.3 s,
#   processor 0.9-1.2 s, peak 104 MB.
#   then (the corpus maps walked through one filter; copies made afresh from
#   new fixtures, load under 3): one year, its fills done, launches 1-3 idle
#   2.4-2.7 s after launch, processor 3.3-3.7 s, peak 115-118 MB, quit
#   75-87 ms; five years launches 2-3 idle 2.6 s, processor 3.0-3.2 s, peak
#   113-116 MB, quit 84-86 ms; no slow read in either. The first launch on a
#   fresh copy runs the one-time fills (the spelling backfill clears 50,634
#   false positives at five years): one year over 120 s and 194 s of
#   processor time, five years 17 min and 24 min, peak 130 and 137 MB, with
#   capture running throughout. A new database: idle 0.8-1.3 s, processor
#   0.8-1.1 s, peak 103 MB. On the real clock (no libfaketime) capture runs
#   99-102 ms after launch on a new database, 116-125 ms on one year and
#   105-122 ms on five years.
#   then (the Training tab's full load kept with the counts it was computed
#   at; the Words tab's refreshes spaced 5 s apart while the fills run; the
#   local-day match reads a day, not five; the Debug -O1 test build, a fresh
#   one-year copy, load 15-25): the Training tab's first refresh on a launch
#   with nothing new 727-981 ms before, 5-7 ms after (83 ms once, 734 ms on
#   the first launch after the fills, which changed what it reads; a new
#   database 7 ms); plain launches idle 2.46-2.49 s / 3.84-4.12 s processor
#   before, 2.14-2.45 s / 2.11-3.51 s after, peak 113-116 MB; the launch
#   with the fills pending idle after 110-130 s, 183-212 s processor before,
#   89-112 s and 116-124 s after. The Words tab's refreshes were a third of
#   that processor time; the misspelling backfill's flag changes are now half
#   of it (each changed word re-files its overview and drill summaries
#   through their triggers).
#   then (a change of only a word's spelling flags adjusts its summaries in
#   place; a fresh one-year copy, one short run, load 2-4): the launch with
#   the fills pending idle after 64 s, 85 s processor (116-124 s before);
#   plain launch idle 2.5 s, 3.2 s processor, peak 115 MB.
#   then (the main thread's slices; Debug -O1 build, a new one-year copy,
#   one short run, load 3-5): the launch with the fills pending idle after
#   92 s, 122 s processor, peak 126 MB; its longest main-thread slice 34 ms,
#   9 slices over 16 ms. Another such launch traced from 1.5 s after the
#   launch on, the window built: none over 16 ms, the longest 15 ms.
#   then (a projection rebuild reads the application rows of 400 days a
#   statement, the mistype revision follows only its own columns, the tabs
#   follow the fills' writes every 30 s; five years, a new copy, one short
#   run, load 5-6): the launch with the fills pending idle after 325 s,
#   381 s processor (384 s and 517 s before), peak 142 MB, its longest
#   main-thread slice 28 ms, 3 over 16 ms; the plain launch after it idle
#   4.6 s, 6.0 s processor, peak 113 MB.
#   then (the start-up's misspelling and first false-positive repairs in one
#   walk of the history; Debug -O1 build, new copies, one short run, load
#   under 3): five years, the launch with the fills pending idle after 255 s,
#   309 s processor (389-400 s and 442-452 s before), peak 135 MB, its
#   longest main-thread slice 37 ms, 12 over 16 ms; the plain launch after it
#   idle 2.8 s, 4.4 s processor, peak 112 MB. One year: idle after 51 s, 58 s
#   processor, peak 120 MB; plain 2.4 s, 3.3 s. The idle rule reads a launch
#   that waits on the disk for 2 s as idle: with the page cache short of the
#   fixture and its copy, one five-year launch ended at 104 s, its repairs
#   half done.
#   then (the one-time fills' reads queued behind every other read of the
#   utility lane, the Keyboard and Training tabs' kept results read on the
#   foreground lane, the per-key error kinds' missing pages read and stored
#   a month at a time; Release build, new copies, one short run each, load
#   under 3): five years, the launch with the fills pending idle after
#   250-260 s, 278-298 s processor, peak 133-137 MB, longest main-thread
#   slice 22-32 ms (2-14 over 16 ms); its Keyboard tab's per-key reasons
#   after 11.9 s (29.9-35.2 s before), Training's first load 24-28 s (21-22 s
#   before, not changed here). The plain launch after it idle 2.4-2.8 s,
#   3.7-4.2 s processor, both tabs' first loads 0.8-0.9 s (their kept
#   results no longer current after the fills); two more launches on that
#   copy: idle 3.1 s / 4.3 s and 2.1 s / 2.6 s, the Keyboard tab 778 ms and
#   67 ms, Training 1,158 ms and 153 ms.
#   then (the dashboard built once at launch, not twice; the tray popup
#   built when first opened and, hidden, not rebuilt on each change; Up Next
#   rebuilt only when what it shows changes, its fonts loaded with the
#   window; the warm-up's fonts loaded and drawn in two turns; the Keyboard
#   tab's startup cache encoded off the main thread; Release build, one short
#   run each, load under 3): five years, the launch with the fills pending
#   idle after 238-250 s, 268-274 s processor, peak 133-136 MB, its longest
#   main-thread slice 21-31 ms (1-4 over 16 ms), all within 0.15 s of
#   capture (the window's first frame 21-32 ms, the sound pack's load with
#   the overview's first rows up to 26 ms), none over 10 ms after; once the
#   window was seen mapped 17 ms (1 over 16 ms). One year (two runs):
#   52-61 s, 61-71 s processor, 30-34 ms (2-4 over 16 ms), once shown
#   8-19 ms (0-1 over 16 ms); the plain launch after it 2.2 s, 3.2 s. Plain
#   launches on a five-year copy whose fills are done: idle 2.17 s, 3.23 s
#   processor, the Keyboard tab 72 ms, Training 205 ms, no slow read. The
#   window is seen mapped by polling xdotool: a slice begun in the 10-40 ms
#   after the map may count as before it.
# After (the overview projection's first build read in slices of 50 ms, a
#   group of 30 days at least, each slice a read of its own; Release build,
#   one short run, load under 3): five years, the launch with the fills
#   pending idle after 262 s, 285 s processor, peak 139 MB, its longest
#   main-thread slice 28 ms (2 over 16 ms), once shown 8 ms; the first
#   build's reads 183 ms at the most (2.9-3.2 s in one read before), its
#   snapshot written 7 s after capture (9 s before); the plain launch after
#   it 2.7 s, 3.8 s.
# After (the spelling repairs' flag update prepared once per connection; a
#   sliced refresh's groups of days sized towards 15 ms, its recent windows
#   one to a slice; Release build, three short runs as the changes landed,
#   load under 3): five years, the launch with the fills pending idle after
#   232-256 s, 254-290 s processor, peak 133-135 MB, its longest main-thread
#   slice 22-24 ms (2-3 over 16 ms), once shown 8-11 ms; with all three, its
#   foreground reads 147 and 187 ms (the first reads, which list the
#   history's days), no later slice over 120 ms (125-188 ms before the last
#   two); the plain launch after it 2.4-3.0 s, 3.5-4.2 s, with all three no
#   foreground read over 120 ms.
# After (the tabs load again when the one-time fills end; the mastery run's
#   due check on the foreground lane; the month's tally formats a day once a
#   quarter hour and reads ASCII letter pairs byte by byte; the Keyboard
#   tab's first reasons on the foreground lane, the error kinds' missing
#   pages as a batch; Release build, five short runs as the changes landed,
#   load under 3): five years, the launch with the fills pending idle after
#   210-256 s, 228-297 s processor, peak 134-136 MB (145 MB once, with the
#   error kinds' pages on the foreground lane); the plain launch after it
#   2.2-3.8 s, 3.2-5.1 s. Its Keyboard and Training tabs' first loads 57 and
#   438 ms, 1,079 and 1,080, 761 and 761, 67 and 314, 494 and 842, 815 and
#   1,084 ms (650-1,086 and 744-1,098 ms before): the repair sweep stamps 500
#   old words at each launch, which both kept results follow, and when it
#   does so before the tabs' first reads, the per-key reasons are diagnosed
#   twice side by side (the tab's and the sweep's). Training's full load on a
#   settled copy 360-413 ms (531-604 ms before), most of it the month's words
#   read and tallied (165,000 at five years).
# After (a day's rebuild keeps the keystroke counts and per-key rows capture
#   stored for words whose replays are gone; Release build, one short run,
#   load under 3): five years, the launch with the fills pending idle after
#   228 s, 250 s processor, peak 136 MB, its longest main-thread slice 22 ms
#   (1 over 16 ms), once shown 13 ms; the plain launch after it 1.9 s,
#   3.4 s, the Keyboard tab's first load 40 ms, Training's 360 ms, no
#   foreground read over 120 ms.
# After (the last-drilled read by the source's drill words; Release build,
#   one short run, load under 3): five years, the launch with the fills
#   pending idle after 226 s, 250 s processor, peak 136 MB, its longest
#   main-thread slice 38 ms (3 over 16 ms, all before the window was shown),
#   once shown 10 ms; the plain launch after it 2.1 s, 3.3 s, peak 112 MB,
#   the Keyboard tab's first load 62 ms, Training's 377 ms, no slow read.
#   The last-drilled read itself in the launch with the fills pending:
#   1.8-2.2 s before, 169-335 ms after (seven reads, with the test suite
#   running beside it); on the cold five-year copy 43 s before, 0.29 s after.
# After (the Training tab's kept load follows what the mastery runs leave in
#   place, not the time they ran; Release build, load under 1): three plain
#   launches 75 s apart on a settled five-year copy, the Training tab's first
#   load 2,160 ms (cold page cache, after the repair sweep's stamps of the
#   launch before), then 96 and 25 ms (360-600 ms each before: each launch's
#   mastery run, a minute after the last, made the kept load stale); the
#   Keyboard tab's 572, 43 and 59 ms. The launch after the fills (one short
#   run): Training 654 ms, Keyboard 452 ms, both computed anew, as the fills
#   and the sweep changed what they read.
# After (the tabs' put-off refreshes run when the fills end; the planning run
#   ranks the learner model's candidates once, and rules out a word typed only
#   on other layouts by two index lookups; Release build, one short run, load
#   under 2): five years, the launch with the fills pending idle after 208 s,
#   225 s processor, peak 134 MB, its longest main-thread slice 24 ms (2 over
#   16 ms), once shown 7 ms; the plain launch after it 2.1 s, 3.2 s, peak
#   115 MB, capture at 0.08 s, no slow read.
# Where the fills' time goes (five years, Release build, load under 1): the
#   bulk fixtures store made-up words (all stored as real words, 2 % of them
#   flagged misspelled) that the spelling checker rejects, so the misspelling
#   repair flags 5,090,805 of the 9.74 M events, and each flag change runs the
#   overview's and the drill words' triggers: 66 s of statement time, some
#   95 s with the walk's reads and the days' recounts. On a copy whose flags
#   and daily counts agree with the checker, as capture leaves a history (the
#   flags taken from a copy after its fills), the repair flags 128,598: the
#   launch with the fills pending idle after 93 s, 117 s processor, peak
#   133 MB, its longest main-thread slice 20 ms (2 over 16 ms, both before the
#   window was shown), once shown 6 ms; the plain launch after it 1.85 s,
#   2.97 s, peak 116 MB. What is left there is a dozen one-time repairs that
#   each walk the history once, 5-20 s of statement time each.
# After (the accessibility monitor's questions cancelled when it goes; Release
#   build, load under 2): a new database's first launch quits in 71-72 ms
#   (289-537 ms before: the quit waited out a question about our own window,
#   which only the main thread, then waiting for the quit, could answer);
#   capture on that first launch 233-262 ms, 89 ms of it migrating the new
#   database (bench/migrations.cpp), 104-127 ms on the launches after it.
# After (a new database made in one step from src/models/migrations/
#   new-database.sql; Release build, load under 2): that first launch's
#   capture at 127-165 ms (233-318 ms the same day before), idle 0.9-1.9 s,
#   processor 0.7-0.9 s, quit 63-64 ms. bench/migrations MigrateNewDatabase
#   16.1 ms (86.7 ms): the migrations one by one also read the word list.
# Training's first load on a day's first launch (its session to plan again;
#   the five-year copy after its fills, Release build, load under 2): 339-531
#   ms over seven launches, median 359 ms (629-682 ms before), with the tab
#   opened at launch 541-693 ms (1,030-1,065 ms). Its reads now go beside each
#   other on the foreground lane, the planning's too, and the word candidates'
#   window is read in two halves beside their mastery rows: the longest
#   foreground read 205 ms (the one read was 222-260 ms there). The five-year
#   row after both, one short run: plain launch idle 2.18 s, 3.50 s processor,
#   peak 115 MB, capture 0.14 s, no slow read; with the fills pending idle after
#   213 s, 232 s processor, peak 134 MB, longest slice 29 ms before the window
#   was shown, 10 ms after; the longest foreground read 164 ms.
# After (that first load reads the diagnosis month's six pages beside each
#   other): 270-407 ms over five launches, median 286 ms; with the tab opened
#   at launch 498-536 ms, 322 ms of it the word replay's plan after the
#   planner found no step (the five-year copy's session is empty): its
#   fallback reads the month's problem words; longest
#   foreground read 145 ms.
# After (a session's few words looked up one by one for their mastery, not
#   the window's every event; the planner's ranking beside its lift context;
#   the word replay's fallback read beside the session; the bursts indexed
#   by their end; Release build, load under 2, the copy restored before each
#   launch): the day's first load with the tab opened at launch 417-454 ms
#   (619-717 ms the same hour before), the session's plan 350-490 ms of it;
#   the mastery entities 11-48 ms (200-250 ms), the fortnight's bursts 13 ms
#   (69-142 ms). Five-year row, one short run: plain launch idle 2.19 s,
#   3.93 s processor, peak 120 MB, capture 0.12 s, quit 0.13 s, Keyboard's
#   first load 52 ms, Training's 253 ms; with the fills pending idle after
#   254 s, 289 s processor, peak 134 MB, longest slice 35 ms (3 over 16 ms)
#   before the window was shown, 12 ms after; capture there 0.60 s, the new
#   index built first. Before the copy was written out first, that launch
#   read as idle after 18.7 s: the fills' commits waited on the write-back.
# After (the insights' day aggregates read and replaced in one write, the
#   spelling repairs moving their correct words; five years, Release build,
#   load under 2, a new copy of the fixture each launch, until idle): the
#   launch with the fills pending 262 and 266 s processor (288 and 308 s the
#   same hour before), the spelling repairs 185-190 s of it; every one of the
#   14,616 application days of the insights then agrees with the words
#   (before, a day aggregated ahead of the repair kept the flags before it:
#   one day's Notes 559 correct of 601 where the words say 166). A launch on
#   a copy whose fills an earlier build did (so its insights aggregate every
#   day again once): idle after 27.4 s, 25.0 s processor, peak 127 MB,
#   capture 0.19 s; the plain launch after it idle 1.93 s, 2.56 s, 113 MB.
#   The repairs' summary upkeep done in sets per batch, not by the flag
#   triggers, cost the same (some 16 us an event either way) and was left.
#   With the Training tab's loads after the fills' commits spaced 30 s apart
#   (as the other tabs' are): 3 such loads in that launch where there were 4
#   in 6 s, 282 s processor.
# After (the misspelling repair marks words with the triggers off and keeps
#   their overview rows, word grades, application quarters and drill words
#   itself, the last three once per word or quarter of a slice; the
#   insights' correct words moved from the rows the update returns; Release
#   build, fresh copies of one five-year fixture, the last build and this one
#   in turn, until idle, load under 1.3): the launch with the fills pending
#   199-303 s processor before (200.7, 299.2, 286.9 s; idle after 177-264 s),
#   236-303 s after (238.3, 303.4, 236.0 s; idle after 201-250 s), one
#   startup_app run 132 s (idle after 118 s): the machine's own spread is
#   larger than the change. One pair read thread by thread: the pool thread
#   that runs the repairs 143.6 s before, 106.0 s after, the writer 68.4 s and
#   53.8 s. The statement profile: the marking updates and the insights' moves
#   107 s before, 30.5 s and 18 s of kept summaries after. Every summary table
#   of the two copies the same row for row, but daily_stats: the canonical
#   rescore, which reads its days minutes before it writes them, had put back
#   the counts of misspelled words from before the repair on the first 42 days
#   (now written as the flags stand when the row is, 10.6 s of the writer's
#   time over 3,653 days). The plain launch after it idle 1.88 s, 2.71 s
#   processor, peak 122 MB.
# After (the misspelling repair's kept summaries keyed by source, day and
#   application numbers, read from the returned rows without copies; Release
#   build, load under 1.3): the same binary's fills at five years took
#   178.8-315.3 s processor within one hour (184.8, 315.3, 178.8 s; this
#   build 257.6 and 183.0 s between them), so the change is read from the
#   profile: one 20 s window of the repair's thread each, its own code 16 %
#   of the samples before (the rows' texts copied into map keys, 0.64 for
#   every sample of the marking update), 10 % after (0.37 per sample). Where
#   the whole launch's processor time goes (perf, one run): SQLCipher 34 %,
#   its page ciphers and HMACs in libcrypto 30 %, libc 20 %, the kernel 11 %
#   (pages read from the page cache), the program's own code 4 %. A writer
#   page cache of 16 MB took the fills to 169 s (32 MB: 172 s) but their
#   peak to 155 MB (169 MB), over the budget. One startup_app run, the
#   machine then 1.7x slower (the plain launch 4.53 s processor where it
#   was 2.71 s): idle after 200 s, 241 s processor, peak 141 MB, longest
#   main-thread slice 70 ms (10 over 16 ms), once shown 41 ms (7 over 16 ms:
#   four in the 0.5 s after the window is mapped, then 19-26 ms as the
#   Training and overview refreshes land at 31 s and 68 s); the plain launch
#   after it idle 2.21 s, 4.53 s processor, peak 120 MB.
# After (new fixtures typed from the program's 3,000 commonest English words,
#   their 2 % misspellings ones the checker rejects, so the spelling repairs
#   find nothing to change, as on a history capture left; the rescore's
#   companion rows counted in its walk of each partition, a day's misspelled
#   words counted again at its write only when a spelling repair recounted
#   the day after the run's reads began; Release build, five years): the
#   fills' processor time swings with the machine, so each figure comes with
#   a 2 M-row scan timed in the sqlcipher shell before and after (0.57-0.63 s
#   on a quick machine, up to 1.1 s). Two builds launched at once on two
#   copies, so that both meet the same machine: the companions 157.2 s before,
#   144.7 s after (scan 0.71 s); the misspelled count 166.7 s before, 153.4 s
#   after (scan 0.92 s). Alone: 101.3 s at a scan of 0.57-1.08 s (on the
#   first new fixture, the statement profile on), 103.8 s at 0.66 s before
#   the last change, 121.9 s at 0.71-0.83 s after it. One startup_app run
#   (scan 0.69-0.88 s): idle after 88.8 s, 119.4 s processor, peak 145 MB,
#   longest main-thread slice 44 ms (4 over 16 ms), once shown 19 ms (1 over
#   16 ms); the plain launch after it idle 2.18 s, 4.50 s processor, peak
#   123 MB, capture at 0.16 s, quit 0.13 s. On the old fixture's made-up
#   words the same build marks 5,090,805 events, as before: 230.7 s
#   processor, idle after 200 s, peak 150 MB (scan 0.87-0.90 s).
#   then (the insights' day totals read from the overview's narrow copy of
#   the words and the timing summary, stepped side by side, where they read
#   the wide history rows of each day; the fixtures without mastery daily
#   rows older than the recompute keeps, which the first launch deleted:
#   1.9 M and 1.07 M rows; Release build, five years): two builds at once on
#   two copies, without and with the insights' change: 139.2 s and 135.7 s
#   (scan 1.13 s before, 0.86 s after), 165.5 s and 155.9 s (scan 1.06 s,
#   1.25 s); the thread that runs the insights' aggregates 19.4 s and 14.7 s,
#   24.0 s and 17.1 s. In the call graphs the insights' aggregates went from
#   14 % of the fills' samples to 7 %, the mastery run from 13 % to 6 %. Two
#   startup_app runs: idle after 73.3 s, 103.4 s processor, peak 136 MB,
#   longest main-thread slice 72 ms (5 over 16 ms), once shown 24 ms (2 over
#   16 ms), scan 1.05 s before and 0.76 s after; idle after 84.2 s, 123.1 s
#   processor, peak 137 MB, once shown 49 ms (7 over 16 ms), scan 0.94 s and
#   0.85 s. The plain launches after them: idle 2.14 s and 2.30 s, 4.48 s and
#   5.17 s processor, peak 122 and 124 MB, capture at 0.12 and 0.14 s, quit
#   0.12 and 0.13 s.
# After (the fixture's mastery settled by the program's own runs, 57 of them,
#   as years of runs once a minute leave a history: each run moves a key
#   without scored pairs a step towards its mean, and so made every launch's
#   kept Training load stale; the main thread's waits traced with perf from
#   the launch on, where strace attached stopped it at every call: its 23-25
#   ms slice two seconds in, the Keyboard tab's key map, was mostly those
#   stops at the allocator's lock; Release build, five years, three rounds):
#   the fills idle after 58.7-64.0 s, 71.7-83.8 s processor, peak 142-143 MB,
#   longest main-thread slice 15-34 ms before the window was shown (building
#   it), 2-9 ms once shown, none over 16 ms; the plain launches idle after
#   1.93-2.20 s, 3.07-3.76 s processor, peak 117-123 MB, capture at
#   0.12-0.15 s, quit 0.16 s, the Keyboard tab's first load 34-60 ms,
#   Training's 305 and 407 ms (loaded anew: the repair sweep's newly
#   classified words scored by the launch's mastery run) and 36 ms (kept).
#   The fills' foreground reads: the Training load's word and pair windows
#   up to 93-120 ms queued and 176-215 ms run.
#   then (the windows' local-day test made only within two days of their
#   start: the C library converts one time to local time at once for the
#   whole process, 56 ns a call on one thread, 1.2 us on each of eight; three
#   rounds, on a slower hour of the machine): the fills 97.5-100.9 s
#   processor, idle after 71.0-73.3 s, peak 145-147 MB, once shown 3-16 ms
#   (0-1 over 16 ms); the plain launches idle after 1.91-2.18 s, 2.60-3.44 s
#   processor, the Keyboard tab's first load 31-139 ms, Training's 338 and
#   326 ms (loaded anew) and 32 ms (kept). The same hour, the two builds launched in turn: 118.9 s and
#   106.1 s before, 102.7 s and 95.4 s after, within the machine's swings:
#   in a profile of the fills the conversions are 0.4 % of the program's
#   samples, and the lock's waits fewer.
# After (a tab's load reads the weakness month three days at a time; the
#   learner window in three parts, its words counted on the overview's copy
#   once it holds every word and its trigrams in the same parts, no row's day
#   converted where the zone keeps its offset; the drill words' last times
#   read beside the problem words; the fills and the repair sweep waiting
#   while a foreground read is pending; Release build, five years, two
#   startup_app runs): on a quick hour the fills idle after 53.8-62.8 s,
#   63.1-82.0 s processor, peak 145-147 MB, once shown 3-6 ms, their longest
#   foreground read 20+316 ms (the two-part window, before it was three) and
#   otherwise 127-231 ms; on a slow hour (the fills 95.7-97.2 s processor)
#   132-203 ms, the overview's refresh read 210-365 ms. The plain launches:
#   idle after 1.97-2.23 s, 2.44-4.95 s processor, peak 113-123 MB, capture
#   at 0.11-0.18 s, quit 0.11-0.18 s, no foreground read over 123 ms, the
#   Keyboard tab's first load 44-100 ms, Training's 278-377 ms loaded anew
#   and 36 ms kept. The fills' first Training load 0.63-0.78 s in 9 of 15
#   such launches and 5.2-8.0 s in the others, where the planned session's
#   save waits up to 4.7 s for the writer (left as it was).
#   then (four of the month's days at a time, not three; the kept Training
#   load skipped, the two builds launched in turn on one copy after its
#   fills): Training's first load anew 279-357 ms over seven launches,
#   347-396 ms at three (one at 1,119 ms), no foreground read over 120 ms in
#   either; with the fills pending (three launches each, a slower hour) the
#   longest foreground read 167-319 ms, 205-431 ms at three.
# After (the repair sweep's one-time index over the words built in a lull of
#   the writer after the fills, giving the writer up to any write asked for
#   meanwhile; Release build, five years, one startup_app run): the fills
#   idle after 62.8-66.1 s, 77.7-84.0 s processor, peak 142-143 MB, once
#   shown 3-7 ms, their longest foreground read 33+230 ms; the plain
#   launches idle after 1.94-2.26 s, 3.00-3.81 s processor, peak 116-126 MB,
#   capture at 0.16-0.20 s, quit 0.09-0.17 s, no slow read. Before, the index
#   held the writer 4.7-5.9 s at the fills' launch, with seven writes behind
#   it (the planned session's save, the overview's refresh, capture's stamp
#   repair); after, no write waited over 110 ms, and the fills' first
#   Training load took 431-950 ms over ten launches.
#   then (the month's weakness tally stored per day and read back from its
#   rows; the word-replay fallback's read no longer held the Training load's
#   end; one startup_app run): plain launches idle after 1.88-1.93 s,
#   1.70-2.82 s processor, peak 113-121 MB, capture at 0.08-0.12 s, quit
#   0.08-0.12 s, no slow read, Training's first load 161-162 ms where it was
#   loaded anew and 12 ms kept; the fills idle after 56.0-68.1 s, 65.0-85.7 s
#   processor, peak 142-145 MB, once shown 2-13 ms, their Training first load
#   645-794 ms (it reads and stores the whole month once), the learner
#   window's parts of the old words 0+254, 24+180 and 27+121 ms at worst.
#   Training loaded anew on a filled copy, the kept load skipped (instrumented
#   builds launched in turn): 348-367 ms before, 294-314 ms with the stored
#   days, 125-163 ms with the fallback's read left to end on its own.
#   then (a new machine of 15 cores, load under 2, its own new fixture; the
#   learner window's parts queued latest first, before the words' rows, where
#   the latest came fourth): before, the fills' Training first load 554-602 ms,
#   the planned session 182-264 ms, the window's last part 80+114, 44+84 and
#   27+97 ms; after, 428-608 ms, 173-181 ms, 7+148 and 0+154 ms (no read over
#   twice its budget either way); the fills idle after 49.6-50.6 s, 53.1-54.3 s
#   processor, peak 141-147 MB; plain launches idle after 1.84-1.86 s,
#   1.66-2.03 s processor, peak 115-126 MB, no slow read. The Keyboard tab's
#   reasons on the fills' launch: 6.3-7.4 s (the weekly error-kind pages of
#   five years, read once), its heat map at once.
#   then (the Training load's change count and the planner's small reads
#   on the load's own lane or a reader at once, the targets and mistypes read
#   before the diagnosis is awaited; load under 1): plain launches idle after
#   1.86-1.87 s, 1.75-2.68 s processor, peak 115-124 MB, Training's first
#   load 16-157 ms, Keyboard's 40-49 ms; one year 1.83-1.87 s, 1.51-1.81 s,
#   Training 13-101 ms, Keyboard 18-23 ms; the fills idle after 50.4-53.5 s,
#   54.9-60.6 s processor, peak 140-142 MB, Training's first load 420-553 ms
#   (one year 275-340 ms), no read over twice its budget.
#   then (a run asked for within the mastery throttle reads no typing count,
#   the data-quality rules after the run, the key pairs' corpus table built
#   beside the ranking): a day's first launch at five years
#   (STARTUP_APP_HOURS_APART=7, the kept copy): Training's first load
#   342-382 ms, Keyboard's 51-57 ms, idle after 3.13-3.40 s, 3.21-4.29 s
#   processor, capture at 0.28-0.30 s (0.12 s at +0 h on libfaketime). The
#   last build and this one launched in turn 7 h apart on one copy: Training's
#   first load 352-693 ms before (13 launches, median 500 ms), 357-475 ms after
#   (5 launches, median 438 ms); the learner window's parts up to 0+247 ms.
#   then (the font caches rebuilt at the launch's clock before a launch hours
#   ahead): a day's first launch at five years captures at 0.12-0.14 s (the
#   0.28-0.30 s above was the font caches' rebuild), idle after 2.97-3.26 s.
#   The machine ran slower that day, by half on a new database (idle after
#   0.86-0.93 s, 0.63-1.01 s processor, against 0.34-0.35 s and 0.44-0.45 s in
#   a run an hour before): plain launches at five years idle after
#   1.88-2.17 s, 2.05-3.96 s processor, peak 114-124 MB, capture at
#   0.08-0.15 s, Training's first load 20-263 ms, Keyboard's 47-65 ms, no slow
#   read; the fills idle after 55.4-78.7 s, 64.5-92.7 s processor, peak
#   141-148 MB, Training's first load 498-757 ms, the window's latest part up
#   to 0+280 ms; before the window is shown one slice of 17-19 ms in four of
#   six launches, after it none over 9 ms. In the run an hour before, the
#   fills took 56.7-73.5 s of processor with no read over twice its budget.
#   then (a load that plans a session kept at the counts its plan left, one
#   per-key diagnosis for the launch's callers, the key pairs settled by the
#   drill list where it suffices, the offensive-word check and the lists'
#   duplicate check cheaper): a day's first launch at five years
#   (STARTUP_APP_HOURS_APART=7, the kept copy) idle after 2.18-2.66 s,
#   2.44-3.15 s processor, capture at 0.08-0.10 s, Training's first load
#   280-296 ms, Keyboard's 38-51 ms. The last build and this one launched in
#   turn 7 h apart on one copy (three runs, 34 launches): Training's first
#   load 292-868 ms before (median 532 ms), 299-970 ms after (median 446 ms);
#   the load again at the window's activation 103-479 ms before (median
#   175 ms), 9-121 ms after (median 32 ms); Keyboard's first load over 300 ms
#   in 4 of 17 launches before, in 1 of 17 after (562 ms, before a joining
#   first load moved the diagnosis's reads to the foreground). Plain launches
#   (a slower day again: a new database idle after 0.65-0.92 s): five years
#   idle after 1.88-1.91 s, 1.75-3.10 s processor, peak 113-125 MB, no slow
#   read; the fills idle after 53.8-89.8 s, 61.4-98.0 s processor, peak
#   131-147 MB, a foreground read over twice its budget in each launch.
#   then (the foreground lane's reads take readers of a reserve of their
#   own, beyond the five the jobs share, each closing once unused for a
#   second): with the fills pending at five years, the launch's foreground
#   reads waited for a reader 0.76-1.10 s in all before (up to 168 ms for
#   one), 0.01 s after. Five years, the fills pending: idle after
#   56.4-65.8 s, 67.4-80.1 s processor, peak 142-145 MB, Training's first
#   load 396-573 ms, the slowest foreground read 175-227 ms (none over twice
#   its budget); the last build and this one in turn: Training 325-580 ms
#   before (median 452 ms), 358-498 ms after. Plain launches at five years
#   (a slower phase: capture at 0.14-0.16 s): idle after 1.96-2.20 s,
#   2.70-4.46 s processor, peak 117-129 MB, no slow read.
#   then (four allocator pools, not two: with two, the database threads
#   waited on the pools' locks 2,900-3,600 times in the first five seconds of
#   a launch with the fills pending, and a tab's read ran several times as
#   long as alone). The last build and this one in the same quick hour
#   (capture at 0.07-0.11 s), five years, the fills pending: Training's first
#   load 327-333 ms before, 232-265 ms after; the slowest foreground read
#   212 ms before, 134 ms after; peak 146-147 MB before, 147-149 MB after;
#   idle after 49.1-50.4 s and 48.6-50.1 s, 51.6-53.9 s and 50.3-54.2 s
#   processor; no main-thread slice over 16 ms either way. Plain launches at
#   five years idle after 1.87-1.90 s and 1.85-1.86 s, 1.81-2.10 s and
#   1.50-2.29 s processor, no slow read. One year after: the fills idle after
#   14.2-15.0 s, 14.0-15.8 s processor, peak 135-142 MB, Training's first load
#   184-583 ms, the slowest foreground read 130 ms; plain launches idle after
#   1.62-1.84 s, peak 120-126 MB, no slow read. Launches with the fills
#   pending at five years in turn (20 s each, 15 with two pools, 6 with four,
#   15 with eight): Training's first load 258-568 ms with two, 294-463 ms with
#   four, 206-387 ms with eight; peak 140-148, 140-149 and 146-151 MB; a
#   foreground read over twice its budget in 3 launches with two, in 1 with
#   four and 1 with eight (the overview refresh, in one round).
# After (launches with the fills pending clear every marker of the fills and
#   start from a cold file, and one more on the settled copy; the key reasons
#   a screen waits for read their missing error-kind pages a page a read, four
#   side by side on the foreground lane, and store them only where the writer
#   is free; the quick start-up build reads the graded word counts a week a
#   read; a projection rebuild lists the days half a year a slice; Release
#   build, one short run each, load 15-20 at first, then under 3): before, one
#   year, the fills pending (cold): Training's first load 823 ms, Keyboard's
#   6,584 ms (its page reads queued on the utility lane behind the fills'),
#   18.8 s processor; warm 872 / 5,971 ms. After: one year 530-543 ms and
#   1,949-2,121 ms, 22.0-22.8 s processor, peak 138-143 MB; plain launches
#   idle after 1.88-2.15 s, 1.61-2.09 s processor, peak 124-126 MB; the
#   settled copy with its markers cleared 92-203 ms and 17-282 ms. Five years
#   (three runs): the fills pending idle after 71.5-84.0 s, 81.5-88.1 s
#   processor, peak 140-147 MB, Training's first load 629-1,009 ms, Keyboard's
#   10.4-15.9 s (the whole history's 235 pages read once, a median of 233 ms a
#   read on the cold file); the settled copy with its markers cleared: idle
#   after 53-58 s, 24.8-26.8 s processor, Training 532-671 ms, Keyboard
#   381-398 ms; plain launches idle after 1.84-1.88 s, 2.12-2.59 s processor,
#   peak 124-126 MB, no slow read. The projection's first read on a new copy
#   593-652 ms before the days were listed in slices, under its budget after
#   (its slices 172 ms at most). Foreground reads over twice their budget with
#   the fills pending at five years after: 4 of 246-285 ms (the learner
#   window's latest part, the word candidates, the Training load's first read,
#   a quick build's part queued 135 ms).
# Then (a screen that waits for the key reasons reads no error-kind page when
#   the counters and the stored pages already decide which swaps count; one
#   short run each, load under 3): one year, the fills pending (cold):
#   Keyboard's first load 2,154 ms before, 336 ms after, Training's 441 and
#   301 ms, 24.4 and 20.2 s processor; five years: Keyboard 611 ms where it was
#   10.4-15.9 s, Training 625 ms, idle after 80.2 s, 79.9 s processor, peak
#   152 MB; the settled copy with its markers cleared: Keyboard 248 ms,
#   Training 477 ms. Plain launches at five years idle after 1.77-2.02 s with
#   1.51-2.22 s processor. Of that, some 0.5 s is the classification sweep's
#   500 corrected words a launch (one write each) and the key reasons it makes
#   stale: the fixtures store 379,060 corrected words that were never
#   classified (74,380 at one year), which the program's capture classifies as
#   they are typed. With them marked classified, five years idle after
#   1.77 s with 0.99-1.07 s processor (1.40 s on the first such launch); the
#   idle point is held by the other tabs' stores, which start 1.5 s after the
#   first one, then read some 0.3 s (the problem words' month of attempts the
#   largest).
# Then (the baseline's typing days listed only until the fifth that counts,
#   each day read until its words reach 500 characters; two short runs at five
#   years, one at one year, load under 3): five years, the fills pending:
#   Training's first load 505-542 ms, Keyboard's 411-580 ms, idle after
#   70.9-72.1 s, 66.2-67.8 s processor, peak 142-151 MB; no foreground read
#   over twice its budget (the slowest 239 ms, queue and run; the Training
#   load's baseline read was 270-293 ms before, under 120 ms after); plain
#   launches idle after 1.84-1.88 s, 1.79-1.82 s processor. One year, the
#   fills pending: Training 274 ms, Keyboard 297 ms, idle after 17.0 s, 17.0 s
#   processor, peak 140 MB, the slowest foreground read 148 ms.
# Then (kept key reasons whose swaps the error-kind counts decided stay kept
#   while the repair sweep classifies older words, and the sweep's whole
#   backlog is counted only when a kept record needs it; Release build, one
#   short run each, load under 1): plain launches, the first after the fills:
#   five years idle after 1.83 s with 1.78 s processor before, 1.82 s with
#   1.67 s after (that launch still diagnoses once: on a fresh copy the
#   counts decide the month's swaps only once the sweep has classified more);
#   one year 1.83 s / 1.59 s before, 1.62 s / 1.54 s after. Later launches on
#   the kept five-year copy: 1.26-1.43 s processor before, 1.03-1.13 s after
#   (the launch's key diagnosis after the sweep's 500 words, some 250 ms, and
#   three counts of its 379,060-word backlog, 20-25 ms each, gone), idle after
#   1.77 s either way: the other tabs' stores start 1.5 s in, then read some
#   0.25 s (the problem words' month, 148,036 attempts read in two halves,
#   some 160 ms of it). With the fills pending: five years idle after 72.5 s,
#   68.5 s processor, peak 149 MB (145 MB the run before), Training's first
#   load 534 ms, Keyboard's 500 ms; one year 17.0 s, 17.6 s processor, peak
#   141 MB.
# Then (a problem-words ranking is the last one kept, of the launch or the one
#   before, while nothing it ranks changed and no word event lies where the
#   window's start or its recent part's start moved since; Release build, one
#   short run each at 08:00 UTC, load under 1): later launches on the kept
#   five-year copy 0.71-0.96 s processor (1.03-1.13 s before), idle after
#   0.76 s in 3 of 10 launches and 1.76 s in the rest: the other tabs' stores,
#   1.5 s in, now spend some 100 ms, the Training load's mistype evidence
#   (45 ms) the largest part, just at the idle rule's 100 ms in 2 s. The
#   fixtures type from 08:00 to 23:00 UTC: within those hours the window's
#   edges move past words between two launches, and the month is read again
#   (as on the one-year copy at 08:20 UTC: idle after 2.52 s, 1.0 s
#   processor). The bench's first plain launch after the fills: five years
#   1.87 s with 1.56 s processor, one year 2.64 s with 1.35 s. With the fills
#   pending: five years idle after 71.4 s, 66.0 s processor, peak 146 MB,
#   Training 538 ms, Keyboard 558 ms; one year 16.5 s, 17.0 s, 140 MB.
# Then (the trends' daily peak speeds of the whole history kept for the next
#   launch, only the days of bursts stored since read again; the mistype
#   evidence read through the index that holds was_corrected, and kept for
#   the next launch, its revision no longer raised by the repairs of old
#   words; a drill's problem-words ranking kept as the Words tab's is; Release
#   build, two short runs at 09:50 and 10:30 UTC, load under 1): the other
#   tabs' stores, 1.5 s in, run 25-45 ms of statements where they ran 95-100
#   ms. Later launches on the kept five-year copy: idle after 0.76 s in 9 of
#   10, 0.67-0.91 s processor; the first after a pause of minutes 2.27 s with
#   1.62 s (the window's edges had moved past words: the problem words' month
#   read again, some 200 ms). One year: 0.76 s in 5 of 6, 0.91-0.95 s, the
#   first 2.52 s with 1.88 s (every launch went idle after 2.52 s before: its
#   drill prewarm ranked the problem words again, 150 ms). The bench's first
#   plain launch after the fills: five years 1.57-1.84 s with 1.49-1.60 s
#   processor, one year 2.39-2.63 s with 1.39-1.45 s. With the fills pending:
#   five years idle after 73.2-75.3 s, 70.1-72.6 s processor, peak 143-150 MB,
#   Training 609-653 ms, Keyboard 549-622 ms; one year 17.0-17.5 s,
#   17.6-18.1 s, 136-141 MB.
# Then (each problem word's standing in the window kept, in memory and for
#   the next launch, moved on by the rows the window's edges pass and grown
#   by the words typed, where the month was read again whenever the edges
#   had moved past a word; the drill words' newest drills kept for the next
#   launch, only the rows added since read; Release build, two short runs
#   at 12:00-13:10 UTC, load under 1): the first launch after a pause of
#   minutes in the fixtures' typing hours, five years, idle after 0.76 s,
#   1.01 s and 1.51 s with 0.87-0.98 s processor once both copies were kept
#   (1.76 s with 1.02-1.17 s with the standings alone; 2.27 s, 1.62 s
#   before), one year 0.76 s with 0.84-0.90 s (2.52 s, 1.88 s); later
#   launches idle after 0.76 s in 7 of 10 at five years, 1.26-1.77 s in the
#   rest, 0.81-1.11 s processor. The kept copy
#   launched 1 to 9 hours ahead (STARTUP_APP_HOURS_APART-style, libfaketime):
#   idle after 1.76-2.01 s, 0.95-1.37 s processor. The bench's first plain
#   launch after the fills (three runs): five years 1.81-1.86 s with
#   1.41-1.65 s processor, one year 1.62-1.87 s with 1.21-1.38 s. With the
#   fills pending: five years idle after 70.6-72.9 s, 65.8-68.3 s processor,
#   peak 145-146 MB, Training 581-610 ms, Keyboard 437-576 ms; one year
#   16.2-17.0 s, 16.4-17.3 s, 139-141 MB. The standings of five
#   years' month take some 0.5 MB in the settings.
# Then (eight allocator pools where four left the other tabs' first
#   refreshes, 1.5 s in, a fifth of their processor time on the pools'
#   locks; Up Next's pair mastery read from its one pair's window rows, where
#   each of its pairs summed every pair's window, three times a launch; the
#   problem-word standings and the mistype evidence read again during the
#   fills kept for the next launch once the writer is free, where a copy kept
#   within the hour, or a busy writer, left the launch after the fills to
#   read them again; Release build, four short runs at 14:00-15:40 UTC, load
#   under 1): that stage 54-86 ms of processor where it took 73-110 ms (perf,
#   4 kHz, five launches each). Later launches idle after 0.76 s in 14 of 14
#   at five years, 0.73-0.95 s processor, and 6 of 6 at one year, 0.76-1.06
#   s. The first launch on an emptied page cache (drop_caches, as after a
#   boot): five years idle after 1.01-1.77 s, 0.87-1.14 s processor (1.76 s
#   and 2.02 s, 1.11-1.26 s before), one year 0.76-1.76 s. The launch after
#   the fills on a one-year copy of its own, three times: idle after 1.76 s,
#   1.10-1.30 s processor, where it took 2.52 s and 1.34-1.53 s. The bench's
#   first plain launch after the fills: five years 1.57-1.83 s with
#   1.39-1.47 s processor, one year 1.61-1.87 s with 1.16-1.31 s. With the
#   fills pending: five years idle after 70.2-77.6 s, 64.4-75.5 s
#   processor, peak 142 MB in three runs and 155 MB in one, Training 584-658
#   ms, Keyboard 450-585 ms; one year 16.7-18.5 s, 16.8-19.3 s, 141-146 MB.
# Then (the page codec's HMAC and AES looked up once, where the stock
#   provider fetched both from OpenSSL's method store, under its global lock,
#   for every page; the stored overview projection refreshed once the fills
#   end, where the launch after them read every window of the history again;
#   Release build, 16:00-17:10 UTC, the machine some 10 % slower by then than
#   in the morning, so the pairs below were run back to back): twelve readers
#   scanning at once 3.1 s of processor where they took 5.7 s, one reader
#   alike; eight seconds of a launch at five years 1.26-1.53 s of processor
#   where the stock codec took 1.21-1.78 s (five each, alternating), a day's
#   first launch 2.22-2.65 s where it took 2.32-3.30 s (four each). The
#   bench's first plain launch after the fills, five years: idle after 1.66 s
#   with 1.45 s processor, where without the projection's refresh it took
#   1.89 s with 2.01 s (the same hour); the fills pending 83.8 s and 82.5 s
#   processor, peak 142 MB. One year, the launch after the fills reads its
#   kept projection in 5 ms where it read 160 ms of the history.
# Then (the kept key reasons and Training load no longer stale at the
#   error-kind rows the repair sweep adds for keys that had none, which
#   made the first launches after the fills diagnose the keys again and load
#   Training again; the Trends ranges loaded again once the fills end, their
#   daily peaks stored at the revision the fills leave; Training's word
#   candidates tested on the source first; Release build, 18:00-19:10 UTC,
#   load under 1): the bench's first plain launch after the fills, five
#   years idle after 0.82-0.83 s with 0.66-0.70 s processor (two runs) where
#   it took 1.63 s with 1.15 s in the same hour, one year 0.87 s with 0.75 s.
#   With the fills pending: five years idle after 72.8-76.8 s, 67.6-73.2 s
#   processor, peak 143 MB and 158 MB (147 and 153 MB in the two runs
#   before), Training 589-597 ms, Keyboard 438-518 ms; one year 18.3 s,
#   18.3 s, 147 MB. The word candidates' read alone 34 ms where it took
#   63 ms, in a day's first launch 29-40 ms where it took 123 ms. A day's
#   first launch on a five-year copy whose last day is yesterday (the clock
#   a day and two days on) still goes idle after 1.77-2.02 s with
#   1.86-2.37 s processor, its windows read again (the Overview's some
#   430 ms, the key diagnosis some 200 ms, Training's window counts some
#   130 ms in the other tabs' stage); the launch after it 1.01 s, 0.86-1.00 s.
# Then (All Time's time lost keeps the sums of the years that have ended;
#   Release build, 19:50-20:25 UTC, load under 1): a day's first launch at
#   five years (a new copy whose last day is yesterday, the clock a day on,
#   then two, three and four) reads the cost's parts with 0.8-1.4 ms of
#   processor in three reads where it took 171 ms and 249 ms in thirteen
#   (the record missing), and goes idle after 1.77 s and 2.02 s with 1.84 s
#   and 1.69 s processor (the two launches after the first, which stores the
#   years); All Time's figure the same to the millisecond as the one read
#   whole (the record removed, then kept, a day apart). Idle comes no sooner:
#   the other tabs' stage 1.6 s in takes 270-410 ms of processor (Training's
#   fortnight counts some 180 ms, the mistype evidence some 50 ms), and the
#   refreshes after the day's writes run on past 2 s. A plain launch after
#   them 0.76 s with 0.79-0.86 s; one year 0.76 s with 0.79 s. The bench
#   (one short run, five years): the fills pending idle after 72.2 s, 65.4 s
#   processor, peak 141 MB, Training 563 ms, Keyboard 527 ms; plain 0.81 s,
#   0.67 s, peak 111 MB; the fills again 38.4 s, 16.4 s, peak 121 MB.
# Then (a single word's entity reads its fortnight through the index on
#   source and folded word; the replay retention pass walks the replays and
#   looks each one's word up, where the planner could walk the timestamp
#   index over every word before the cutoff; Release build, new fixtures
#   made that day, load under 1): the word's read (Up Next's mastery, a
#   drill's target) 3.7 ms cold and 0.4 ms warm at five years where it took
#   284 ms and 59 ms, one year 3.1 ms where 126 ms. The replay count on the
#   one-year copy 0.1 ms where it took 612 ms cold: the pass runs once a day
#   before capture starts, so a day's first launch at one year captured at
#   305 ms in three launches with the last build, at 102-152 ms with this
#   one. A day's first
#   launch (the kept copies after the fills, the clock a day on, then two;
#   the last build on one copy, this one on another): five years idle after
#   2.13 s and 1.88 s either way, 3.11 s and 2.66 s processor before, 2.94 s
#   and 2.46 s after; one year 1.98-2.08 s with 2.25-2.64 s before (three
#   launches), 1.73-1.98 s with 1.84-2.20 s after (two). The bench (two short runs, five years): the fills
#   pending idle after 81.5-92.7 s, 94.1-99.3 s processor, peak 147-154 MB,
#   Training 548-569 ms, Keyboard 517-554 ms, the slowest foreground read
#   217-223 ms (budget 120 ms); plain 1.62-1.98 s with 0.81-1.06 s, peak
#   108-109 MB (capture's stage over, the other tabs' stage at 1.5 s adds
#   90-100 ms, four readers opened and their schema read, at the edge of the
#   idle rule's 100 ms); the fills again 44.5-45.5 s, 23.1-24.2 s, peak
#   122-126 MB. The last build on the same fixture, one short run: the fills
#   90.6 s, 97.5 s, peak 157 MB, Training 752 ms, Keyboard 740 ms, the
#   slowest foreground read 237 ms; plain 1.63 s, 1.11 s; the fills again
#   43.7 s, 22.7 s. These fixtures hold 378,060 corrected words the classifier
#   never stamped: the repair sweep stamps 500 a launch, some 0.3 s of
#   processor in every launch, beside the word lists' 0.3 s warm-up.
# Then (the reserve's readers opened with the database and kept through
#   the pause before the other tabs start, which opened five of them, each
#   reading the schema; the insight gate counting bursts only for an
#   evaluation past its gates; Release build, load under 1): plain launches
#   at five years, alternating with the last build on one copy (processor
#   summed from the threads' scheduler times): idle after 0.68-0.79 s with
#   0.91-1.25 s processor (five launches) where 0.74-1.58 s (1.58 s twice,
#   1.05 s once) with 0.96-1.17 s; the other tabs' stage 47-52 ms of
#   processor where 59-108 ms. One year 0.68-0.74 s with 0.94-0.96 s (three)
#   where 0.74 s with 0.94-0.99 s (two; the stage 49-53 ms where 74-79 ms).
#   The insight gate's reads 0.2 ms where 33 ms on a plain launch. The bench
#   (one short run, one year, a new fixture): plain idle after 0.83 s with
#   1.12 s, peak 110 MB; the fills pending idle after 21.1 s, 24.4 s
#   processor, peak 141 MB, Training 312 ms, Keyboard 387 ms, the slowest
#   foreground read 179 ms; the fills again 9.7 s, 7.6 s, peak 121 MB.
# Then (All Time's flow and the diagnosis's days' speeds kept with where
#   the bursts stood, the diagnosis's key days and the overview's stored
#   application rows read by a scan of their table, the pattern map built
#   on an open-addressed table; Release build, load under 1): a day's first
#   launch at five years (the clock one to six days on, the history's last
#   day two days before the first; alternating with the last build on one
#   copy, three each): 1.86-1.92 s of processor where 2.04-2.09 s, its
#   scheduled reads 0.89-0.96 s where 1.01-1.11 s, idle after 1.68-1.84 s
#   where 1.68-1.79 s (the other tabs' stage at 1.5 s, Training's first
#   refresh of the day, still spends some 0.3 s). Plain launches the same:
#   0.93-1.00 s where 0.95-1.02 s, idle after 0.68-0.74 s. All Time's flow
#   0.2 ms where 63-123 ms, the days' speeds 2 ms where 54-55 ms, the key
#   days 42-46 ms where 65-104 ms, the application rows 13-16 ms where
#   19-41 ms; the word
#   lists' warm-up 228 ms where 242 ms (bench/drill_text). The bench (one
#   short run, one year): plain idle after 0.84 s with 1.06 s, peak 111 MB;
#   the fills pending 21.8 s, 25.0 s, peak 143 MB, Training 319 ms, Keyboard
#   382 ms, the slowest foreground read 180 ms; the fills again 9.7 s, 7.9 s.
# Then (the overview's Week and Month word accuracy and their previous
#   periods' added up from closed days kept between refreshes, Training's
#   word candidates tested for their source only where the window did not
#   show them typed there, ASCII words filtered without the Unicode tables;
#   Release build, load under 1): a day's first launch at five years (a new
#   copy, the history's last day two days before the first launch, the clock
#   two to seven days on, alternating with the last build, three each after
#   one launch that fills the kept days): 1.59-1.73 s of processor where
#   1.79-1.91 s, idle after 1.68-1.79 s where 1.68-1.84 s (Training's first
#   refresh of the day in the other tabs' stage at 1.5 s). The overview's
#   refresh read 25 ms where 83 ms, the Month's word accuracy on the history
#   lane none where 47 ms, the candidates' words 6-7 ms where 51-111 ms.
#   Plain launches: 0.91-0.93 s where 0.93-1.04 s, idle after 0.68-0.74 s.
#   The bench (one short run, one year): plain idle after 0.87 s with 0.91 s,
#   peak 111 MB; the fills pending 21.5 s, 24.6 s, peak 142 MB, Training
#   342 ms, Keyboard 339 ms, the slowest foreground read 188 ms; the fills
#   again 9.5 s, 7.4 s, peak 124 MB.
# Then (decided key reasons kept on a later day while the month's words they
#   read are still the newest of the span, a cached Training focus shown with
#   the mistypes last kept for its targets, the fast first snapshot only when
#   nothing was cached; Release builds that log each read, load under 1): a
#   day's first launch at five years (new copies, the history's last day two
#   days before the first launch, the clock two to five days on, alternating
#   with the last build, four each after one launch that fills the kept
#   records): 1.25-1.39 s of processor where 1.47-1.69 s, idle after
#   1.63-1.82 s where 1.69-1.79 s (the other tabs' stage at 1.5 s), peak
#   124-130 MB where 124-133 MB; the reads before that stage 120-177 ms where
#   313-358 ms, the stage's 136-163 ms where 176-201 ms. Plain launches
#   0.98-1.03 s where 0.88-1.01 s, idle after 0.73 s where 0.68-1.05 s. The
#   bench (one short run, one year): plain idle after 0.87 s with 0.91 s, peak
#   110 MB; the fills pending 21.0 s, 24.5 s, peak 141 MB, Training 251 ms,
#   Keyboard 343 ms, the slowest foreground read 123 ms; the fills again
#   9.7 s, 7.6 s, peak 122 MB.
# Then (the same build; five years, the kept copy of its fixture, one short
#   run, load 1-2): the fills pending idle after 43.2 s, 23.9 s of
#   processor, peak 133 MB, Training's first load 172 ms and the Keyboard's
#   324 ms, no foreground read over its budget (the slow reads all on the
#   background lanes, the longest queued 1.1 s), the longest main-thread
#   slice 11 ms; plain idle after 0.87 s with 0.91 s, peak 108 MB; the fills
#   again 40.9 s, 21.4 s, peak 121 MB.
# Then (a stale curriculum session closed in the write that stores its
#   successor; Release builds that log each read, load under 2): a day's
#   first launch at five years (two new copies, the history's last day two
#   days before the first launch, the clock two to six days on, this build
#   and the last one at the same clocks, alternating, five each): processor
#   until idle 1.22-1.28 s where 1.23-1.48 s, in the first 9 s 1.26-1.36 s
#   where 1.34-1.58 s, from 0.84 s on 235-289 ms where 275-294 ms; the
#   overview refreshed three or four times where four or five; idle after
#   1.63-1.79 s, as before (the other tabs' stage starts at 1.5 s).
# Then (a week's report reads its words in one pass, not three; load under
#   2): five years, STARTUP_APP_HOURS_APART=24 from a Sunday (two short runs
#   each, the kept copy of its fixture): the Monday's first launch after the
#   fills, which writes the week's three reports, 1.37-1.47 s of processor
#   where 1.73-1.79 s, idle after 1.83-1.84 s where 1.84-1.85 s, peak
#   126-129 MB where 127-134 MB; the fills pending 42.2-44.2 s, 23.0-23.4 s,
#   Training 170 ms, Keyboard 352 ms. One year (one short run each): 1.38 s
#   where 1.45 s, idle after 1.84 s where 1.88 s; the fills pending 10.2 s,
#   8.5 s where 10.7 s, 9.0 s. The three
#   reports' reads in a launch (read-logging builds, four launches each, the
#   week's reports deleted before each): 100-137 ms where 183-285 ms, the
#   launch's processor until idle 1.03-1.14 s where 1.26-1.50 s.
#   bench/weekly_reports.cpp (one year): a week's snapshot 62-64 ms where
#   115 ms, the first launch's twelve 529 ms where 941 ms.
# Then (the candidate words not typed in the learner's window tested against
#   the source only as far as the ranking reaches; load under 2): a day's
#   first launch at five years after three weeks without typing (two copies
#   of one home, this build and the last at the same clocks, three each):
#   the tests' reads 11-13 ms where 69-97 ms, Training's first load 39-100 ms
#   where 61-105 ms, processor until idle 1.19-1.34 s where 1.20-1.33 s (the
#   reads waited on the file more than they ran). The Monday's first launch
#   after the fills, STARTUP_APP_HOURS_APART=24 (one short run of the last
#   build, two of this one, the kept copy): 1.62 s of processor for the last
#   build, 1.46 s and 1.58 s for this one, idle after 1.63-1.86 s; the runs
#   of the stop before gave 1.37-1.47 s on the same copy. The fills pending,
#   this build: 42.7-47.0 s, 23.0-24.0 s, Training 167-190 ms, Keyboard
#   341-369 ms (the last: 42.5 s, 22.9 s, 173 ms, 315 ms). One year (one
#   short run each): the Monday 1.37 s where 1.48 s, idle after 1.83 s where
#   1.85 s; the fills pending 10.2 s, 8.6 s, Training 163 ms, Keyboard 108 ms
#   (10.5 s, 8.6 s, 165 ms, 137 ms).
# Then (the summaries' update triggers skip a classification stamp of a row
#   whose source they do not read; load under 2): five years, two copies of
#   the kept home, the last build and this one at the same clocks,
#   alternating: a day's first launch 1.04-1.16 s of processor until idle
#   where 1.21-1.48 s, idle after 1.58-1.79 s where 1.63-1.79 s; plain
#   launches 0.75-0.95 s where 0.89-0.94 s; the copy's first launch 2.17 s
#   where 2.66 s. 500 stamps through one statement: 0.026 ms each where
#   0.15-0.18 ms. STARTUP_APP_HOURS_APART=24, two short runs: the Monday's
#   first launch after the fills 1.29 s and 1.55 s, idle after 1.83-1.84 s
#   (the last build 1.46-1.62 s, 1.63-1.86 s); the fills pending 42.2-42.4 s,
#   22.8-23.3 s, Training 148-175 ms, Keyboard 344-354 ms. One year: the
#   Monday 1.30 s where 1.37 s, idle after 1.83 s; the fills pending 10.5 s,
#   8.4 s, Training 169 ms, Keyboard 88 ms.
# Then (the kept mistype evidence holds the corrected words read, not the
#   pairs of one set of targets, so a new day's load of unchanged words
#   matches its targets against them; load under 2): five years, two copies
#   of the kept home at the same clocks, alternating, five day's first
#   launches each: the other tabs' stage 176-205 ms of processor where
#   193-231 ms; the evidence's load 2.7-3.2 ms where 21-33 ms, the cached
#   focus's 1.9-3.8 ms where 0.1-0.3 ms. STARTUP_APP_HOURS_APART=24, one
#   short run: the Monday 1.24 s, idle after 1.84 s; the fills pending
#   44.2 s, 24.1 s, Training 141 ms, Keyboard 308 ms, peak 136 MB. One year:
#   the Monday 1.20 s, idle after 1.84 s; the fills pending 10.2 s, 8.2 s,
#   Training 146 ms, Keyboard 89 ms. Then the token of Training's kept
#   snapshot hashes the mastery rows' numbers as stored: its read 4.9-5.6 ms
#   where 7.0-7.7 ms, twice a launch.
# Then (a stored day's weakness tally keeps its sessions as runs and its
#   speeds as a running spread, at most 14 KB a day where 85-90 KB): the
#   stored days' read on a day's first launch 5.0-6.5 ms where 19.9 ms.
#   STARTUP_APP_HOURS_APART=24, one short run, the fills pending reading the
#   month's days from the words again (their format changed): five years
#   42.0 s, 22.8 s, Training 192 ms, Keyboard 414 ms, peak 134 MB; the Monday
#   1.39 s, idle after 1.84 s. One year: 10.5 s, 8.8 s, Training 227 ms; the
#   Monday 1.23 s, idle after 1.85 s.
# Then (one Training load reads the fortnight's key-pair sums and the
#   mastered key pairs once, kept while no commit changes them): those reads
#   on a day's first launch 6.8 ms where 25.0 ms. Two new copies of the kept
#   home, the build before the tally's change and this one at the same
#   clocks, alternating, eight day's first launches each: the processor from
#   1.3 s to 3.0 s after launch median 156 ms where 181 ms, idle 1.47-1.69 s
#   after capture where 1.52-1.68 s. STARTUP_APP_HOURS_APART=24, one short
#   run: the fills pending 44.0 s, 24.3 s, Training 176 ms, Keyboard 383 ms,
#   peak 130 MB; the Monday 1.51 s, idle after 1.58 s.
# Then (the word trend signals read once per word, kept while no commit
#   changes them and shared with a call made at the same time; the problem
#   words' standings keep each word's two newest error times, so moving the
#   recent part's start on reads no rows): on a day's first launch the trend
#   statements run 15 times where 30, and the standings' move reads one
#   day's rows where two. Two new copies of the kept home, the last build
#   and this one at the same clocks, six day's first launches each (+72 h to
#   +192 h): the processor from 1.3 s to 3.0 s after launch 100-130 ms (mean
#   120 ms) where 120-150 ms (mean 133 ms); idle 1.44-1.64 s after capture
#   either way, within 1.5 s in three launches of six each. The first launch
#   after the update reads the problem words' window again (their format
#   changed): 230 ms there where 130 ms, once. A new five-year fixture's
#   first launch, every fill pending (four short runs, two with each build):
#   idle after 74.9-78.8 s, 62.5-69.4 s processor, Training 646-737 ms,
#   Keyboard 483-543 ms, the slowest foreground read 167-204 ms, peak
#   142-152 MB: the repair sweep's partial index, built once, sorts its
#   376,060 keys in memory (temporary storage never goes to disk), some
#   31 MB for 3 s. The plain launch a day on: idle after 1.58-1.82 s, with
#   0.84-0.89 s (this build).
# Then (readers keep a page cache of 1 MB where 2 MB; the writer keeps
#   2 MB): a new five-year fixture's first launch, every fill pending, five
#   short runs of this build, four of the last, alternating: peak 138-149 MB
#   where 136-153 MB (over 150 MB in two). The per-second peaks of one run
#   each show where: the first seconds (the tabs' first reads beside the
#   fills', seven readers busy at once) 130-131 MB where 148 MB; the repair
#   sweep's index build 147-148 MB either way. Measured apart, that build
#   alone raises SQLite's heap by 17 MB (each of its 376,060 keys in an
#   allocation of its own, as a sort in memory keeps them), not the 31 MB
#   said above, which was over an earlier baseline. Idle after 76.0-78.9 s,
#   66.2-67.9 s processor (mean 67.2 s), where 75.2-77.7 s, 65.3-67.1 s
#   (mean 66.3 s); Training 696-772 ms, Keyboard 497-566 ms, where
#   712-778 ms, 512-553 ms; the slowest foreground read 153-172 ms where
#   162-173 ms. The launch a day on: 0.79-1.01 s of processor where
#   0.76-0.87 s, its other tabs' stage 250-260 ms (one run each); idle after
#   1.82-1.84 s where 1.58-1.87 s, as the stage's burst falls before or
#   after the 250 ms sample at 1.58 s.
# Then (kept problem-word standings move on after up to ten days away,
#   where three): five years, new copies of one kept home (its last launch a
#   day after the fills), launches 3, 5 and 7 days on, two of each build in
#   turn: the processor from 1.3 s to 3.0 s after launch 140-170 ms where
#   200-240 ms, which read the window again in its two halves. Ten days on,
#   both read it again: 250-290 ms.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
fixtures=${2:-$build/bench/fixtures}
app=$build/src/tarnwick
fill=$build/tests/e2e/tarnwick_e2e_history_fill
maker=$build/bench/tarnwick_bench_startup
[ -x "$app" ] && [ -x "$fill" ] && [ -x "$maker" ] || { echo "build $app, $fill and $maker first" >&2; exit 2; }
rounds=3 span=${STARTUP_APP_SECONDS:-30}
if [ -n "${STARTUP_APP_SHORT:-}" ]; then rounds=1 span=${STARTUP_APP_SECONDS:-20}; fi
first_span=${STARTUP_APP_FIRST_SECONDS:-600}
days=${STARTUP_APP_DAYS:-365}
for d in $days; do  # made beside the maker, then found in the fixtures folder
    "$maker" --benchmark_filter="^makeRecentFixture/$d/" >&2
    [ -f "$fixtures/recent-${d}d.sqlite" ] || ln -sf "$(cd "$(dirname "$maker")" && pwd)/fixtures/recent-${d}d.sqlite" "$fixtures/"
done
faketime_lib=""
if [ -n "${STARTUP_APP_HOURS_APART:-}" ]; then
    faketime_lib=$(ls /usr/lib/*/faketime/libfaketimeMT.so.1 2>/dev/null | head -n 1)
    [ -n "$faketime_lib" ] || { echo "STARTUP_APP_HOURS_APART needs libfaketime (scripts/bootstrap installs it)" >&2; exit 2; }
fi
key=7461726e7769636b2d62756c6b2d666978747572652d6b65792d303030303031  # kBulkFixtureKeyText

exec "$root/scripts/test-desktop" -- bash -c '
    set -euo pipefail
    app=$1 fill=$2 fixtures=$3 key=$4 series=$5 faketime_lib=$6 only=$7 seconds=$8 first_seconds=$9 kept=${10}
    rounds=${11} days=${12} hours_apart=${13} first=0 later=0
    clock=()  # what the launch command is prefixed with: the wall clock it runs at, if any
    # A pipe nobody writes: `read -t` on it waits without starting a process.
    exec {idle}<> <(:)
    launch() {  # home -> "ms shown_ms rss_mb rss_2s_later_mb peak_rss_mb"; after-capture figures in $after
        local home=$1 crumbs=$1/state/Diagnostics/breadcrumbs.log content=""
        rm -f "$crumbs"
        # Polled with shell builtins only: a process started per poll costs
        # milliseconds on a busy machine, and they would count as start-up.
        local began pid tracer=""
        if [ "$first" = 1 ] && [ "$tracer_kind" = perf ]; then
            # A launch with the fills pending traces the waits of its main
            # thread for events (see below), here from its start: perf runs
            # the program, tracing that thread only, not the ones it starts.
            env "${clock[@]}" TARNWICK_HOME=$home perf trace --no-inherit -e poll,ppoll --duration 0 -T \
                -o "$work/waits" -- "$app" >/dev/null 2>&1 & tracer=$!
            # The launch begins once perf has set up and started the program.
            pid=""
            local -a children=()
            local child argv0
            while [ -z "$pid" ]; do
                read -r -a children <"/proc/$tracer/task/$tracer/children" 2>/dev/null || true
                for child in "${children[@]}"; do
                    argv0=""
                    IFS= read -r -d "" argv0 <"/proc/$child/cmdline" 2>/dev/null || true
                    [ "$argv0" = "$app" ] && pid=$child
                done
                [ -n "$pid" ] || read -r -t 0.0005 -u "$idle" || true
            done
            began=${EPOCHREALTIME/./}
        else
            began=${EPOCHREALTIME/./}
            env "${clock[@]}" TARNWICK_HOME=$home "$app" >/dev/null 2>&1 & pid=$!
        fi
        for ((i = 0; i < 60000; i++)); do
            if [ -f "$crumbs" ]; then
                IFS= read -r -d "" content <"$crumbs" || true
                [[ $content == *tap_created_successfully* ]] && break
            fi
            read -r -t 0.001 -u "$idle" || true
        done
        local ms=$(( (${EPOCHREALTIME/./} - began) / 1000 ))
        # A launch with the fills pending traces the waits of the main thread for
        # events, counted from here on: the time between one wait and the
        # next is a slice of work that holds up the next frame and the next
        # key. perf reads them off the kernel as they happen; strace, where
        # perf may not, stops the thread at each of its calls, which makes a
        # slice that locks and writes much read several times longer.
        if [ "$first" = 1 ] && [ "$tracer_kind" = strace ]; then
            strace -q -tt -T -e trace=poll,ppoll -p "$pid" -o "$work/waits" 2>/dev/null & tracer=$!
        fi
        local peak=0 rss_kb=0 series="" next=0
        local -a cpu_hist=()
        sample() {  # every 250 ms at most; builtins only
            local now=${EPOCHREALTIME/./} line anon_kb=0 file_kb=0 stat
            (( now < next )) && return 0
            next=$(( now + 250000 ))
            rss_kb=0
            while IFS= read -r line; do
                case $line in
                    VmRSS:*) rss_kb=${line//[!0-9]/} ;;
                    RssAnon:*) anon_kb=${line//[!0-9]/} ;;
                    RssFile:*) file_kb=${line//[!0-9]/}; break ;;
                esac
            done </proc/$pid/status
            read -r -a stat </proc/$pid/stat  # utime and stime, in ticks of 10 ms
            (( rss_kb > peak )) && peak=$rss_kb
            cpu_hist+=($(( (stat[13] + stat[14]) * 10 )))
            series+="$(( (now - began) / 1000 )) $(( rss_kb / 1024 )) $(( anon_kb / 1024 )) $(( file_kb / 1024 )) $(( (stat[13] + stat[14]) * 10 ))
"
        }
        sample
        local rss=$(( rss_kb / 1024 ))
        # The window is shown once capture runs; its first frame follows the
        # map at once (bench/ui_shell times building it to that frame).
        for ((i = 0; i < 3000; i++)); do
            xdotool search --onlyvisible --name "^Tarnwick\$" >/dev/null 2>&1 && break
            sample
            read -r -t 0.005 -u "$idle" || true
        done
        local shown=$(( (${EPOCHREALTIME/./} - began) / 1000 ))
        # Again once the window and what follows capture have been built.
        local settled_at=$(( ${EPOCHREALTIME/./} + 2000000 ))
        while (( ${EPOCHREALTIME/./} < settled_at )); do sample; read -r -t 0.05 -u "$idle" || true; done
        next=0; sample
        local settled=$(( rss_kb / 1024 ))
        # The first launch runs its one-time fills to the end: it ends once
        # idle (under 100 ms of processor time over the last two seconds of
        # samples), or after STARTUP_APP_FIRST_SECONDS.
        local span=$seconds
        [ "$first" = 1 ] && span=$first_seconds
        while (( ${EPOCHREALTIME/./} - began < span * 1000000 )); do
            sample; read -r -t 0.05 -u "$idle" || true
            if [ "$first" = 1 ] && (( ${EPOCHREALTIME/./} - began > seconds * 1000000 )); then
                # Samples are 250 ms apart: nine of them span two seconds.
                (( ${#cpu_hist[@]} >= 9 && cpu_hist[-1] - cpu_hist[-9] < 100 )) && break
            fi
        done
        # strace lets go of the program before it quits; perf, its parent, ends with it.
        local parent=$pid
        if [ -n "$tracer" ] && [ "$tracer_kind" = strace ]; then
            kill -INT "$tracer" 2>/dev/null; wait "$tracer" 2>/dev/null || true
        elif [ -n "$tracer" ]; then
            parent=$tracer
        fi
        local quit_began=${EPOCHREALTIME/./}
        kill -TERM "$pid"; wait "$parent" || true
        local quit_ms=$(( (${EPOCHREALTIME/./} - quit_began) / 1000 ))
        local slices=""
        if [ -n "$tracer" ]; then
            # One line per wait: perf "<ms on its clock> (<ms waited> ms): poll(...) = ...",
            # strace "HH:MM:SS.micro poll(...) = ... <seconds waited>". The
            # slices begun once the window was seen mapped are counted apart
            # too: the one before builds and paints its first frame.
            on_trace_clock() {  # ms after the launch began -> that time on the clock of the tracer, in seconds
                local us=$(( began + $1 * 1000 ))
                if [ "$tracer_kind" = perf ]; then  # the monotonic clock
                    python3 -c "import time, sys
print(time.clock_gettime(time.CLOCK_MONOTONIC) - (time.time() - int(sys.argv[1]) / 1e6))" "$us"
                else  # seconds of the day
                    local clock; clock=$(date -d "@$(( us / 1000000 )).$(printf %06d $(( us % 1000000 )))" +%H:%M:%S.%6N)
                    awk -v c="$clock" "BEGIN { split(c, t, \":\"); printf \"%.6f\", t[1] * 3600 + t[2] * 60 + t[3] }"
                fi
            }
            # Counted up to the quit: the slices of quitting are no part of the fills.
            slices=$(awk -v captured_at="$(on_trace_clock "$ms")" -v shown_at="$(on_trace_clock "$shown")" \
                -v quit_at="$(on_trace_clock $(( (quit_began - began) / 1000 )))" -v kind="$tracer_kind" "
                kind == \"perf\" && match(\$0, /^ *[0-9.]+ \\( *[0-9.]+ ms\\)/) {
                    stamp = substr(\$0, RSTART, RLENGTH); sub(/^ +/, \"\", stamp); split(stamp, v, /[ ()]+/)
                    at = v[1] / 1000
                    if (seen && free >= captured_at && at < quit_at) {
                        busy = (at - free) * 1000; if (busy > worst) worst = busy; if (busy > 16) over++
                        if (free >= shown_at) { if (busy > later) later = busy; if (busy > 16) later_over++ }
                    }
                    free = at + v[2] / 1000; seen = 1
                    next
                }
                kind != \"perf\" && match(\$0, /<[0-9.]+>\$/) {
                    split(\$1, t, \":\"); at = t[1] * 3600 + t[2] * 60 + t[3]
                    if (seen && free >= captured_at && at < quit_at) {
                        busy = (at - free) * 1000; if (busy > worst) worst = busy; if (busy > 16) over++
                        if (free >= shown_at) { if (busy > later) later = busy; if (busy > 16) later_over++ }
                    }
                    free = at + substr(\$0, RSTART + 1, RLENGTH - 2); seen = 1
                }
                END { printf \"main_longest_slice_ms=%d main_slices_over_16ms=%d main_longest_slice_after_shown_ms=%d main_slices_after_shown_over_16ms=%d\", worst, over, later, later_over }" "$work/waits")
        fi
        # Idle: the first sample after capture from which the next 2 s add
        # under 100 ms of processor time.
        local -a at=() cpu=()
        local t r a f c
        while read -r t r a f c; do [ -n "$c" ] && at+=("$t") && cpu+=("$c"); done <<<"$series"
        local idle=never idle_cpu=0 j=0
        (( ${#cpu[@]} )) && idle_cpu=${cpu[-1]}
        for ((i = 0; i < ${#at[@]}; i++)); do
            (( at[i] < ms )) && continue
            while (( j < ${#at[@]} && at[j] < at[i] + 2000 )); do ((j++)) || true; done
            (( j >= ${#at[@]} )) && break
            if (( cpu[j] - cpu[i] < 100 )); then idle=${at[i]}; idle_cpu=${cpu[i]}; break; fi
        done
        # The slow reads, one entry per read label: how many, and the worst.
        local -A slow_count=() slow_worst=() slow_worst_total=()
        local line slow=""
        while IFS= read -r line; do
            [[ $line == *db_read_slow* ]] || continue
            local label=${line##* label=}; label=${label%% *}
            local intent=${line##* intent=}; intent=${intent%% *}
            local lane=${line##* lane=}; lane=${lane%% *}
            local queued=${line##* queue_delay_ms=}; queued=${queued%% *}
            local ran=${line##* execution_ms=}; ran=${ran%% *}
            local id="$label:$intent/$lane"
            slow_count[$id]=$(( ${slow_count[$id]:-0} + 1 ))
            if (( queued + ran > ${slow_worst_total[$id]:--1} )); then
                slow_worst_total[$id]=$(( queued + ran )); slow_worst[$id]="$queued+$ran"
            fi
        done <"$crumbs"
        for id in "${!slow_count[@]}"; do slow+=" $id:${slow_count[$id]}x:worst=${slow_worst[$id]}"; done
        # The first loads of the Training and Keyboard tabs, as they log them.
        local training=none keyboard=none
        while IFS= read -r line; do
            if [[ $line == *training_refresh_reason_total_ms_*" reason=initial "* ]] && [ "$training" = none ]; then
                training=${line##* total_ms=}; training=${training%% *}
            elif [[ $line == *keyboard_refresh_reason_*" reason=initial "* ]] && [ "$keyboard" = none ]; then
                keyboard=${line##* total_ms=}; keyboard=${keyboard%% *}
            fi
        done <"$crumbs"
        if [ -n "$series_file" ]; then
            printf "%s" "$series" >"$series_file"
            cp "$crumbs" "${series_file%.txt}.breadcrumbs.log" 2>/dev/null || true
            [ -n "$tracer" ] && cp "$work/waits" "${series_file%.txt}.waits" 2>/dev/null || true
        fi
        after="idle_ms=$idle cpu_ms=$idle_cpu quit_ms=$quit_ms ${slices:+$slices }tabs_first_ms=training:$training,keyboard:$keyboard slow_reads:${slow:- none}"
        echo "$ms $shown $rss $settled $(( peak / 1024 ))"
    }
    range() {  # values... -> "a" or "a-b"
        local lo=$1 hi=$1 v
        for v in "$@"; do (( v < lo )) && lo=$v; (( v > hi )) && hi=$v; done
        [ "$lo" = "$hi" ] && echo "$lo" || echo "$lo-$hi"
    }
    seconds_of() { local v; for v in "$@"; do [ "$v" = never ] && echo 999999 || echo "$v"; done; }
    s() { [ "$1" = 999999 ] && echo never || printf "%d.%02d" $(( $1 / 1000 )) $(( $1 % 1000 / 10 )); }  # ms -> s
    srange() {
        local lo=$1 hi=$1 v
        for v in "$@"; do (( v < lo )) && lo=$v; (( v > hi )) && hi=$v; done
        [ "$lo" = "$hi" ] && echo "$(s "$lo") s" || echo "$(s "$lo")-$(s "$hi") s"
    }
    field() { local f=$1; shift; local x=" $* "; x=${x##* $f=}; echo "${x%% *}"; }
    rows=()
    one() {  # label home -> appends its figures to the t_ arrays
        series_file=${series:+$series/$1.txt}
        launch "$2" >"$work/figures"
        local figures; figures=$(<"$work/figures")
        echo "$1: launch-to-capture_ms launch-to-window-shown_ms rss_mb rss_2s_later_mb peak_rss_mb: $figures"
        echo "$1, after capture: $after"
        local -a f=($figures)
        t_cap+=("${f[0]}"); t_peak+=("${f[4]}")
        t_idle+=("$(seconds_of "$(field idle_ms "$after")")"); t_cpu+=("$(field cpu_ms "$after")")
        t_quit+=("$(field quit_ms "$after")")
        t_slice+=("$(field main_longest_slice_ms "$after")"); t_over+=("$(field main_slices_over_16ms "$after")")
        t_later+=("$(field main_longest_slice_after_shown_ms "$after")")
        t_later_over+=("$(field main_slices_after_shown_over_16ms "$after")")
    }
    uncache() {  # file -> its pages dropped from the page cache (written out first), this file only
        python3 -c "import os, sys
fd = os.open(sys.argv[1], os.O_RDONLY); os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)" "$1"
    }
    fresh() {  # name [pending] -> a data folder holding a new copy of its fixture
        local home=$work/$1; rm -rf "$home"; mkdir -p "$home/config" "$home/data"
        echo "{\"hasCompletedOnboarding\": true}" >"$home/config/preferences.json"
        if [ "$1" != new ]; then
            if [ -n "$kept" ] && [ -d "$kept/$1.data" ]; then
                cp -a "$kept/$1.data/." "$home/data/"
            else
                cp "$fixtures/$1.sqlite" "$home/data/tarnwick.sqlite"
            fi
            TARNWICK_HOME=$home "$fill" key "$key" >/dev/null
            # Every one-time fill pending, as after an update that brings them
            # all, and the file out of the page cache, as after the restart
            # an update brings: the fills then read years of pages from the
            # disk beside the first reads of the tabs.
            if [ "${2:-}" = pending ]; then
                TARNWICK_HOME=$home "$fill" pending >/dev/null
                sync; uncache "$home/data/tarnwick.sqlite"
            fi
            # The copy written out first: commits of the fills at idle I/O
            # priority would wait behind its write-back and read as idle.
            sync
        fi
        echo "$home"
    }
    work=$(mktemp -d); trap "rm -rf $work" EXIT
    tracer_kind=strace
    if perf trace -e poll -o /dev/null -- true >/dev/null 2>&1; then tracer_kind=perf; fi
    names=(new); for d in $days; do names+=("recent-${d}d"); done
    for name in "${names[@]}"; do
        [ -z "$only" ] || [[ " $only " == *" $name "* ]] || continue
        if [[ $name =~ ^recent- ]] && [ ! -f "$fixtures/$name.sqlite" ]; then continue; fi
        t_cap=() t_idle=() t_cpu=() t_peak=() t_quit=() t_slice=() t_over=() t_later=() t_later_over=()
        pending=""
        if [ "$name" != new ]; then
            # Each launch with the fills pending runs on a new copy, until idle.
            for ((round_no = 1; round_no <= rounds; round_no++)); do
                home=$(fresh "$name" pending); first=1; one "$name pending $round_no" "$home"; first=0
            done
            pending="idle after $(srange "${t_idle[@]}"), $(srange "${t_cpu[@]}") CPU, peak $(range "${t_peak[@]}") MB"
            pending+=", longest main-thread slice $(range "${t_slice[@]}") ms ($(range "${t_over[@]}") over 16 ms;"
            pending+=" once the window was shown $(range "${t_later[@]}") ms, $(range "${t_later_over[@]}") over 16 ms)"
            t_cap=() t_idle=() t_cpu=() t_peak=() t_quit=()
        else
            home=$(fresh new); one "new first" "$home"; t_cap=() t_idle=() t_cpu=() t_peak=() t_quit=()
        fi
        # The plain launches find the fills of the last copy done.
        for ((round_no = 1; round_no <= rounds; round_no++)); do
            if [ -n "$hours_apart" ]; then
                later=$(( later + hours_apart ))
                clock=(LD_PRELOAD="$faketime_lib" FAKETIME="+${later}h" FAKETIME_DONT_FAKE_MONOTONIC=1)
                # Font caches stamped on the real clock look stale to a program
                # on a clock hours ahead, and the first one to start rebuilds
                # them (some 180 ms before capture): that is the harness, not
                # the first launch of a day, so they are rebuilt before it.
                env "${clock[@]}" fc-cache >/dev/null 2>&1 || true
            fi
            one "$name plain $round_no" "$home"
        done
        clock=()
        refill=""
        if [ "$name" != new ]; then
            # Then once more on that copy, the markers of every fill cleared: an
            # update that brings them all meets a history whose other one-time
            # work is done, where the new copy above meets none of it done.
            local_cap=("${t_cap[@]}") local_idle=("${t_idle[@]}") local_cpu=("${t_cpu[@]}")
            local_peak=("${t_peak[@]}") local_quit=("${t_quit[@]}")
            TARNWICK_HOME=$home "$fill" pending >/dev/null; sync; uncache "$home/data/tarnwick.sqlite"
            t_idle=() t_cpu=() t_peak=()
            first=1; one "$name refill" "$home"; first=0
            refill="idle after $(srange "${t_idle[@]}"), $(srange "${t_cpu[@]}") CPU, peak $(range "${t_peak[@]}") MB"
            t_cap=("${local_cap[@]}") t_idle=("${local_idle[@]}") t_cpu=("${local_cpu[@]}")
            t_peak=("${local_peak[@]}") t_quit=("${local_quit[@]}")
        fi
        rows+=("| $name | $(srange "${t_cap[@]}") | $(srange "${t_idle[@]}") / $(srange "${t_cpu[@]}") | $(range "${t_peak[@]}") MB | $(srange "${t_quit[@]}") | ${pending} | ${refill} |")
        if [ -n "$kept" ] && [ "$name" != new ] && [ ! -d "$kept/$name.data" ]; then mv "$home/data" "$kept/$name.data"; fi
        rm -rf "$home"
    done
    echo
    echo "| history | capture running | idle after launch / CPU | peak RSS | quit | first launch, fills pending | its fills again, markers cleared |"
    echo "|---|---|---|---|---|---|---|"
    printf "%s\n" "${rows[@]}"
' bench "$app" "$fill" "$fixtures" "$key" "${STARTUP_APP_RSS_SERIES:-}" "$faketime_lib" "${STARTUP_APP_ONLY:-}" "$span" "$first_span" "${STARTUP_APP_KEEP:-}" "$rounds" "$days" "${STARTUP_APP_HOURS_APART:-}"
