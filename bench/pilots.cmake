# starduel-pilot-bench: the computer pilots' levels in matches on the headless
# runner. It needs nothing but the runner, so it is built with the tests (its
# smoke test) as well as with the bench.
add_executable(starduel-pilot-bench ${CMAKE_CURRENT_LIST_DIR}/pilots.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/pilot_match.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/pilot_pool.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/pilot_table.cpp)
target_link_libraries(starduel-pilot-bench PRIVATE pc_headless pc_emu pc_host pc_pilot pc_png pc_net
                      starduel_core)
target_compile_definitions(starduel-pilot-bench PRIVATE STARDUEL_DATA_DIR="${STARDUEL_DATA_DIR}")
add_dependencies(starduel-pilot-bench data)
