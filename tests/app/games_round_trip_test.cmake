# The title menu leads to both games and each keeps its own progress and options: the puzzle bot
# plays two levels, the falling-block bot one level; then an input script goes from the title menu
# into the falling-block game (log book: drug 1's card, closed, the back key; options: the music
# volume moved and saved), back to the title menu and on with the puzzle's Continue, which opens
# the puzzle's next level. A last falling-block run (a restart of the app) finds its game in
# progress at level 2 and the volume as saved.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run_game out_var status_var)
    execute_process(COMMAND ${QUARVEL} --headless --data-dir ${WORK}/player ${ARGN}
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    set(${out_var} "${out}${err}" PARENT_SCOPE)
    set(${status_var} ${status} PARENT_SCOPE)
endfunction()

function(expect text pattern what)
    if(NOT text MATCHES "${pattern}")
        message(FATAL_ERROR "${what}: no match for '${pattern}' in:\n${text}")
    endif()
endfunction()

run_game(puzzle s1 --no-render --bot puzzle --levels 2 --seed 3)
if(NOT s1 EQUAL 0)
    message(FATAL_ERROR "the puzzle bot failed (${s1}):\n${puzzle}")
endif()
expect("${puzzle}" "scene=Level02Completed" "puzzle progress")

run_game(blocks s2 --no-render --bot blocks --levels 1)
if(NOT s2 EQUAL 0)
    message(FATAL_ERROR "the falling-block bot failed (${s2}):\n${blocks}")
endif()
expect("${blocks}" "start menu continue=hidden volume=0.80" "a newcomer's start menu")
expect("${blocks}" "rounds=9 docked=9 failed=0 level=2 scene=02 Level_01" "falling-block level 1")

run_game(trip s3 --frames 700 --input-script ${DATA}/menu_blocks_and_back.txt)
if(NOT s3 EQUAL 0)
    message(FATAL_ERROR "the round trip failed (${s3}):\n${trip}")
endif()
set(steps "loads 01c LogBook" "drug 1 shown" "loads 01a Start" "loads 01b Options" "loads 01a Start"
          "loads Menu")
set(from 0)
foreach(step IN LISTS steps)
    string(SUBSTRING "${trip}" ${from} -1 rest)
    string(FIND "${rest}" "${step}" at)
    if(at LESS 0)
        message(FATAL_ERROR "the round trip misses '${step}' (in order):\n${trip}")
    endif()
    math(EXPR from "${from} + ${at} + 1")
endforeach()
expect("${trip}" "frames=700 [^\n]* scene=Level02" "the puzzle's Continue opens its next level")

run_game(again s4 --no-render --bot blocks --levels 1)
if(NOT s4 EQUAL 0)
    message(FATAL_ERROR "the second falling-block run failed (${s4}):\n${again}")
endif()
expect("${again}" "start menu continue=shown volume=0.33" "the game in progress and the saved volume")
expect("${again}" "round 1 level=2 sub=1" "the falling-block game resumes at level 2")
