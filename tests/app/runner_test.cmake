# Runs the headless runner: the same seed gives byte-identical output; the first scene of the
# build runs; a broken scene file exits 1 with the loader's error.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run_game out_var status_var)
    execute_process(COMMAND ${QUARVEL} --headless ${ARGN}
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    set(${out_var} "${out}${err}" PARENT_SCOPE)
    set(${status_var} ${status} PARENT_SCOPE)
endfunction()

run_game(first s1 --frames 400 --seed 42)
run_game(second s2 --frames 400 --seed 42)
if(NOT s1 EQUAL 0 OR NOT s2 EQUAL 0)
    message(FATAL_ERROR "headless run failed (${s1}, ${s2}):\n${first}")
endif()
if(NOT first STREQUAL second)
    message(FATAL_ERROR "same seed, different output:\n--- first\n${first}\n--- second\n${second}")
endif()
if(NOT first MATCHES "frames=400 time=6\\.667 objects=[0-9]+ scene=")
    message(FATAL_ERROR "no summary line:\n${first}")
endif()

run_game(broken s3 --scene ${DATA}/broken_scene.json --frames 10)
if(NOT s3 EQUAL 1)
    message(FATAL_ERROR "a broken scene must exit 1, got ${s3}:\n${broken}")
endif()
if(NOT broken MATCHES "broken_scene.json\\] object 'Spawner' component 'DemoSpawner' field 'count'")
    message(FATAL_ERROR "the error must name file, object, component and field:\n${broken}")
endif()

run_game(missing s4 --scene NoSuchScene --frames 10)
if(NOT s4 EQUAL 1)
    message(FATAL_ERROR "an unknown scene must exit 1, got ${s4}:\n${missing}")
endif()
# A build index too large for an int is an unknown scene, not a crash.
foreach(index 99999999999 2147483648 99999)
    run_game(huge s4b --scene ${index} --frames 10)
    if(NOT s4b EQUAL 1 OR NOT huge MATCHES "SCENE: \\[${index}\\]")
        message(FATAL_ERROR "--scene ${index} must exit 1 with a scene error, got ${s4b}:\n${huge}")
    endif()
endforeach()

# The physics demo: bodies fall through the trigger zone in a known order, drawn with outlines.
run_game(physics s5 --scene physics_demo --frames 180 --physics-debug --screenshot ${WORK}/physics.png)
if(NOT s5 EQUAL 0)
    message(FATAL_ERROR "physics demo failed (${s5}):\n${physics}")
endif()
string(FIND "${physics}" "PHYSICS: [Zone] enter Ball" e1)
string(FIND "${physics}" "PHYSICS: [Zone] exit Ball" x1)
string(FIND "${physics}" "PHYSICS: [Zone] exit Wedge" x3)
if(e1 LESS 0 OR x1 LESS e1 OR x3 LESS x1)
    message(FATAL_ERROR "trigger hooks out of order:\n${physics}")
endif()
if(NOT EXISTS ${WORK}/physics.png)
    message(FATAL_ERROR "no screenshot of the physics demo")
endif()

# A level named on the command line starts as if reached from the menu: the boot scene's
# singletons come up first, and the level's first round is spawned and counted down.
run_game(direct s9 --scene Level01 --frames 240 --seed 5)
if(NOT s9 EQUAL 0 OR NOT direct MATCHES "frames=240 [^\n]* scene=Level01")
    message(FATAL_ERROR "Level01 named on the command line did not run (${s9}):\n${direct}")
endif()
if(direct MATCHES "no GameManagerPuzzle is alive" OR direct MATCHES "error: ")
    message(FATAL_ERROR "Level01 named on the command line ran without the boot scene's singletons:\n${direct}")
endif()

# Screenshots every K frames.
run_game(series s6 --scene media_demo --frames 10 --screenshot-every 5 ${WORK}/series)
if(NOT s6 EQUAL 0 OR NOT EXISTS ${WORK}/series/frame_00001.png)
    message(FATAL_ERROR "no screenshot series (${s6}):\n${series}")
endif()

# The title menu by touch: settings, research sharing off, back, quit (the run ends at the quit, before its frames are up).
# Sharing needs an endpoint (nothing listens on port 9; nothing is sent in this run).
run_game(menu s7 --frames 600 --research-endpoint http://127.0.0.1:9 --input-script ${DATA}/menu_settings_quit.txt)
if(NOT s7 EQUAL 0 OR NOT menu MATCHES "frames=304 [^\n]* scene=Menu")
    message(FATAL_ERROR "menu -> settings -> back -> quit did not run as expected (${s7}):\n${menu}")
endif()
if(NOT menu MATCHES "TELEMETRY: \\[sharing\\] anonymous play data for research not shared")
    message(FATAL_ERROR "the research sharing switch did not answer its toggle:\n${menu}")
endif()
# Without an endpoint the switch is locked: the same touches change nothing.
run_game(locked s7b --frames 600 --input-script ${DATA}/menu_settings_quit.txt)
if(NOT s7b EQUAL 0 OR locked MATCHES "TELEMETRY: \\[sharing\\]")
    message(FATAL_ERROR "the sharing switch answered in a copy without an endpoint (${s7b}):\n${locked}")
endif()

# The bot plays level 1 from the title menu to its level-completed scene, and times out three
# times to the end scene.
run_game(bot s8 --bot puzzle --levels 1 --seed 3)
if(NOT s8 EQUAL 0 OR NOT bot MATCHES "rounds=[0-9]+ docked=[1-9][0-9]* timed_out=0 scene=Level01Completed")
    message(FATAL_ERROR "the bot did not complete level 1 (${s8}):\n${bot}")
endif()
run_game(botout s9 --bot puzzle --mode timeout --levels 3 --seed 3)
if(NOT s9 EQUAL 0 OR NOT botout MATCHES "rounds=3 docked=0 timed_out=3 scene=zEnd")
    message(FATAL_ERROR "three time-outs must end in zEnd (${s9}):\n${botout}")
endif()
