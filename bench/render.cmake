# bench_render: the playback engine's offline render of a ten-minute file to M4A (-3 dB) against ffmpeg
# transcoding the same file with a volume filter.
add_executable(bench_render ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp)
target_compile_options(bench_render PRIVATE ${AUR_WARNINGS})
target_compile_definitions(bench_render PRIVATE QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING)
target_link_libraries(bench_render PRIVATE aur_engine aur_codecs)
add_dependencies(benchmarks bench_render)
