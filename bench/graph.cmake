# The listening chain against sox, and the render cost per 64-frame block. Uses the tests' float WAV files.
add_executable(bench_graph ${CMAKE_CURRENT_LIST_DIR}/graph_bench.cpp)
target_compile_options(bench_graph PRIVATE ${AUR_WARNINGS})
target_link_libraries(bench_graph PRIVATE aur_graph aur_test_wav)
# chain_vs_sox runs the real engine through listen_offline (bench/engine.cmake), found through build_paths.h.
target_link_libraries(bench_graph PRIVATE aur_test_paths)
add_dependencies(bench_graph listen_offline)
add_dependencies(benchmarks bench_graph)
