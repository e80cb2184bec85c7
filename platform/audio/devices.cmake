# The audio session (what the system says about routes, inputs and interruptions) and the real devices.
pkg_check_modules(AUR_PULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(AUR_RTAUDIO REQUIRED IMPORTED_TARGET rtaudio)
pkg_check_modules(AUR_JACK REQUIRED IMPORTED_TARGET jack)

# Session interface, route helpers, the libpulse session and the scripted fake.
aur_library(aur_session QT SOURCES
    audio_session.h
    audio_session.cpp
    fake_audio_session.cpp
    pulse_session.cpp
    pulse_loop.cpp
)
target_link_libraries(aur_session PUBLIC aur_core Qt6::Core PRIVATE PkgConfig::AUR_PULSE)

# Devices behind platform/audio/audio_device.h: JACK through libjack, ALSA through RtAudio, PulseAudio
# through libpulse. The desktop's real-time broker is asked over Qt's D-Bus module (Qt Core only beneath it).
aur_library(aur_devices SOURCES
    jack_device.cpp
    rtaudio_device.cpp
    pulse_device.cpp
    buffer_control.cpp
    buffer_history.cpp
    latency_figure.cpp
    capture_gap_check.cpp
    device_factory.cpp
    thread_priority.cpp
)
target_link_libraries(aur_devices PUBLIC aur_session
    PRIVATE PkgConfig::AUR_PULSE PkgConfig::AUR_RTAUDIO PkgConfig::AUR_JACK Qt6::DBus)
