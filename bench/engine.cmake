# listen_offline: the listening engine over the offline device, driven as the main screen drives it, from a
# WAV file to a WAV file (and a recording). Built with everything, so tests and benchmarks can run it.
add_executable(listen_offline ${CMAKE_CURRENT_LIST_DIR}/listen_offline.cpp)
target_compile_options(listen_offline PRIVATE ${AUR_WARNINGS})
target_compile_definitions(listen_offline PRIVATE QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING)
target_link_libraries(listen_offline PRIVATE aur_engine aur_codecs)
add_dependencies(benchmarks listen_offline)

# bench_recordings: the recordings store's listing against ffprobe and `ls -l`, and the list screen over a
# large library.
add_executable(bench_recordings ${CMAKE_CURRENT_LIST_DIR}/recordings_bench.cpp)
target_compile_options(bench_recordings PRIVATE ${AUR_WARNINGS})
target_compile_definitions(bench_recordings PRIVATE QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING)
target_link_libraries(bench_recordings PRIVATE aur_engine aur_codecs aur_screens)
add_dependencies(benchmarks bench_recordings)

# bench_spaces: every space's loudness, peak and decay, and the audio thread's worst block while switching.
add_executable(bench_spaces ${CMAKE_CURRENT_LIST_DIR}/spaces_bench.cpp)
target_compile_options(bench_spaces PRIVATE ${AUR_WARNINGS})
target_compile_definitions(bench_spaces PRIVATE QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING)
target_link_libraries(bench_spaces PRIVATE aur_engine aur_codecs aur_test_spaces)
add_dependencies(benchmarks bench_spaces)
