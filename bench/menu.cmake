# bench_handoff: a large recording cut into pasteboard pieces, mapped single read against read-then-copy.
add_executable(bench_handoff ${CMAKE_CURRENT_LIST_DIR}/handoff_bench.cpp)
target_compile_options(bench_handoff PRIVATE ${AUR_WARNINGS})
target_compile_definitions(bench_handoff PRIVATE QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING)
target_link_libraries(bench_handoff PRIVATE aur_menu_core)
add_dependencies(benchmarks bench_handoff)
