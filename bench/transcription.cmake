# transcribe_probe: one transcription run against a backend, from the command line. A tool, not a benchmark:
# it is not named bench_* so the benchmark run leaves it alone.
add_executable(transcribe_probe ${CMAKE_CURRENT_LIST_DIR}/transcribe_probe.cpp)
target_compile_options(transcribe_probe PRIVATE ${AUR_WARNINGS})
target_compile_definitions(transcribe_probe PRIVATE QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING)
target_link_libraries(transcribe_probe PRIVATE aur_export aur_resources)
