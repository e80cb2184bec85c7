# aur_codecs: audio files. FFmpeg is adapted in m4a_codec.cpp only, libsndfile in sndfile_codec.cpp only.
pkg_check_modules(AUR_FFMPEG REQUIRED IMPORTED_TARGET GLOBAL libavformat libavcodec libavutil libswresample)
pkg_check_modules(AUR_SNDFILE REQUIRED IMPORTED_TARGET GLOBAL sndfile)

aur_library(aur_codecs SOURCES
    m4a_codec.cpp
    sndfile_codec.cpp
    codec_file_factory.cpp
    file_checks.cpp
)
target_link_libraries(aur_codecs PRIVATE PkgConfig::AUR_FFMPEG PkgConfig::AUR_SNDFILE)
