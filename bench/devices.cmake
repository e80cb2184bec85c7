# bench_latency: granted buffer and measured round trip on JACK, PulseAudio and ALSA (through the pulse
# plugin), and the xruns of a minute at 64 frames on JACK, each beside a raw client of the same server. It
# starts its own private servers with the tests' script. Then the listening engine runs ten seconds on the
# PulseAudio daemon: the latency it keeps and how often its buffer grew.
pkg_check_modules(AUR_JACK_BENCH REQUIRED IMPORTED_TARGET jack)
add_executable(bench_latency ${CMAKE_CURRENT_LIST_DIR}/latency_bench.cpp)
target_compile_options(bench_latency PRIVATE ${AUR_WARNINGS})
target_compile_definitions(bench_latency PRIVATE QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING)
target_link_libraries(bench_latency PRIVATE aur_engine aur_devices aur_test_support aur_test_paths
                                            PkgConfig::AUR_JACK_BENCH)
add_dependencies(benchmarks bench_latency)

# bench_recording: a minute recorded through the engine on PulseAudio under load (what it lacks of REC to
# STOP), listening's CPU and wake-ups beside the server's own loopback module at the same latency, a
# recording whose disk takes nothing for 10 s of audio (what it lacks of what the engine heard), and what the
# engine costs at rest (set up, not listening) and how soon listening resumes from there.
add_executable(bench_recording ${CMAKE_CURRENT_LIST_DIR}/recording_bench.cpp)
target_compile_options(bench_recording PRIVATE ${AUR_WARNINGS})
target_compile_definitions(bench_recording PRIVATE QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING)
target_link_libraries(bench_recording PRIVATE aur_engine aur_codecs aur_devices aur_test_support aur_test_paths
                                              aur_test_audio_files)
add_dependencies(benchmarks bench_recording)

# bench_rest: what the listening engine costs at rest (set up, not listening) on JACK, the PulseAudio daemon
# without and with its suspend-on-idle module, and PipeWire, each beside a plain idle client of the same
# server, and how soon listening resumes from there, with the single-instance listener running as in the app.
# It starts its own private servers.
add_executable(bench_rest ${CMAKE_CURRENT_LIST_DIR}/rest_bench.cpp)
target_compile_options(bench_rest PRIVATE ${AUR_WARNINGS})
target_compile_definitions(bench_rest PRIVATE QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING)
target_link_libraries(bench_rest PRIVATE aur_engine aur_devices aur_single_instance aur_test_support
                                         aur_test_paths)
add_dependencies(benchmarks bench_rest)
