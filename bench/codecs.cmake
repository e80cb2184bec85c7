# bench_m4a: M4A conversion against the ffmpeg command line, duration probes against ffprobe.
add_executable(bench_m4a ${CMAKE_CURRENT_LIST_DIR}/m4a_bench.cpp)
target_compile_options(bench_m4a PRIVATE ${AUR_WARNINGS})
target_link_libraries(bench_m4a PRIVATE aur_codecs)
add_dependencies(benchmarks bench_m4a)
