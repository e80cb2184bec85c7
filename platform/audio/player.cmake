# aur_audio_player: the audio-file player (FFmpeg decoding on a worker into an output stream of its own).
aur_library(aur_audio_player QT SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio_file_player.cpp)
target_link_libraries(aur_audio_player PUBLIC aur_audio_device aur_core Qt6::Core PRIVATE aur_codecs)
