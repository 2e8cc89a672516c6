# Two starts of the shipped game from the title menu with one data folder: the first makes the
# pictures' rasters and keeps them, the second reads every one of them back and draws the same
# picture, byte for byte.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(start_game name out_var)
    execute_process(COMMAND ${QUARVEL} --headless --data-dir ${WORK}/data --frames 20
                            --screenshot ${WORK}/${name}.png
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${name} start failed (${status}):\n${out}${err}")
    endif()
    if(NOT out MATCHES "scene=Menu")
        message(FATAL_ERROR "${name} start did not reach the title menu:\n${out}${err}")
    endif()
    set(${out_var} "${out}${err}" PARENT_SCOPE)
endfunction()

start_game(first first)
if(NOT first MATCHES "RENDER: \\[raster cache\\] read 0, wrote ([1-9][0-9]*)")
    message(FATAL_ERROR "the first start kept no rasters:\n${first}")
endif()
set(made ${CMAKE_MATCH_1})
file(GLOB kept ${WORK}/data/cache/rasters/*.raster)
list(LENGTH kept kept_count)
if(NOT kept_count EQUAL made)
    message(FATAL_ERROR "${made} rasters written, ${kept_count} files in the cache folder")
endif()

start_game(second second)
if(NOT second MATCHES "RENDER: \\[raster cache\\] read ${made}, wrote 0")
    message(FATAL_ERROR "the second start did not read all ${made} rasters from the cache:\n${second}")
endif()
file(SHA256 ${WORK}/first.png first_picture)
file(SHA256 ${WORK}/second.png second_picture)
if(NOT first_picture STREQUAL second_picture)
    message(FATAL_ERROR "the title menu drawn from the cache differs from the one drawn from the files "
                        "(${WORK}/first.png, ${WORK}/second.png)")
endif()
