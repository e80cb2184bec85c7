# aur_audio_device: the device interface, the offline device, and the host that runs a graph engine from any
# device.
aur_library(aur_audio_device SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/device_control.cpp
    ${CMAKE_CURRENT_LIST_DIR}/device_host.cpp
    ${CMAKE_CURRENT_LIST_DIR}/offline_device.cpp
)
find_package(Threads REQUIRED)
target_link_libraries(aur_audio_device PUBLIC aur_graph Threads::Threads)
