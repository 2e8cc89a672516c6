# The falling-block bot from the title menu through the shipped scenes, as a finger plays: level 1's
# tutorial, riddle, three sub-levels, drug card and one quiz question into level 2; a sinking run;
# a run that fails every drop, loses all lives and restarts at level 1; and all 16 levels in the fast
# developer settings to the end screen.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run_bot out_var status_var data)
    execute_process(COMMAND ${QUARVEL} --headless --data-dir ${WORK}/${data} --bot blocks ${ARGN}
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    set(${out_var} "${out}${err}" PARENT_SCOPE)
    set(${status_var} ${status} PARENT_SCOPE)
endfunction()

function(expect text pattern what)
    if(NOT text MATCHES "${pattern}")
        message(FATAL_ERROR "${what}: no match for '${pattern}' in:\n${text}")
    endif()
endfunction()

# Level 1 to level 2.
run_bot(solve s1 solve --mode solve --levels 1)
if(NOT s1 EQUAL 0)
    message(FATAL_ERROR "the solving bot failed (${s1}):\n${solve}")
endif()
foreach(sub 1 2 3)
    expect("${solve}" "round [0-9]+ level=1 sub=${sub} keys=1 mode=solve result=docked" "sub-level ${sub}")
endforeach()
expect("${solve}" "Unlocked Drug Number: 1" "drug card")
expect("${solve}" "Inside Accept and continue" "drug card's OK")
expect("${solve}" "Question number: 1" "quiz answer")
expect("${solve}" "level 1 completed score=[1-9][0-9]*" "level end")
expect("${solve}" "rounds=9 docked=9 failed=0 level=2 scene=02 Level_01" "summary")

# The same player's store carries on: level 2 starts with its own tutorial, the quarks kept.
run_bot(again s2 solve --mode solve --levels 1)
if(NOT s2 EQUAL 0)
    message(FATAL_ERROR "the second run failed (${s2}):\n${again}")
endif()
expect("${again}" "round 1 level=2 sub=1 keys=2 mode=solve result=docked" "level 2 with two proteins")
expect("${again}" "rounds=9 docked=9 failed=0 level=3 scene=02 Level_01" "level 2 summary")

# Sinking below the score line before the commit still docks (with fewer points).
run_bot(sink s3 sink --mode sink --levels 1)
if(NOT s3 EQUAL 0)
    message(FATAL_ERROR "the sinking bot failed (${s3}):\n${sink}")
endif()
expect("${sink}" "rounds=9 docked=9 failed=0 level=2 scene=02 Level_01" "sink summary")

# Every drop fails: three lives, game over, restart at level 1.
run_bot(fail s4 fail --mode fail --levels 1)
if(NOT s4 EQUAL 0)
    message(FATAL_ERROR "the failing bot failed (${s4}):\n${fail}")
endif()
expect("${fail}" "round 3 level=1 sub=1 keys=1 mode=fail result=failed score=0 lives=0" "third failure")
expect("${fail}" "rounds=3 docked=0 failed=3 level=1 scene=02 Level_01" "fail summary")

# All 16 levels in the fast developer settings (developer mode and speed 3, set in the options by
# touch from the start menu), without drawing: the run ends on the end screen.
run_bot(all s6 all --mode solve --levels 16 --developer --no-render)
if(NOT s6 EQUAL 0)
    message(FATAL_ERROR "the 16-level run failed (${s6}):\n${all}")
endif()
expect("${all}" "options developer=on speed=3" "options set by touch")
expect("${all}" "level 16 completed score=[1-9][0-9]*" "level 16")
expect("${all}" "rounds=144 docked=144 failed=0 level=0 scene=03a EndGame" "all-levels summary")

# An unknown mode is refused.
run_bot(bad s5 bad --mode wobble)
if(s5 EQUAL 0)
    message(FATAL_ERROR "an unknown mode must fail:\n${bad}")
endif()
expect("${bad}" "unknown mode 'wobble' for the blocks bot; known: solve, fail, sink, bonus" "mode error")

# Bonus mode, a fresh player: each bonus is bought in the shop with quarks as soon as it is unlocked
# and paid for, and used on a drop (quarks come slowly: slow-down in level 2, no line in level 3,
# autodock in level 5, easier in level 7). Nothing is drawn: the run is about the flow, and short.
run_bot(bonus s7 bonus --mode bonus --levels 7 --no-render)
if(NOT s7 EQUAL 0)
    message(FATAL_ERROR "the bonus bot failed (${s7}):\n${bonus}")
endif()
foreach(name slow noLine easier autodock)
    expect("${bonus}" "bonus bought ${name} quarks=[0-9]+->[0-9]+ stock=1 shop says: You bought 1 " "buying ${name}")
    expect("${bonus}" "bonus used ${name} stock=1->0" "using ${name}")
endforeach()
expect("${bonus}" "mode=bonus bonus=autodock result=docked" "an autodocked drop docks")
expect("${bonus}" "mode=bonus bonus=easier result=docked" "a drop made easier docks")
expect("${bonus}" "bonuses bought=4 used=4" "bonus summary")
expect("${bonus}" "failed=0" "no drop lost")
