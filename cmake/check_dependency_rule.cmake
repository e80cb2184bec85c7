# Checks every `#include "folder/..."` of the product's sources against the dependency rule: a folder includes only
# itself and the folders below it. Every target sees the repository root, so the build alone cannot refuse a header
# of a folder it does not link; this check can.
#
#   cmake -DROOT=<repository root> -P check_dependency_rule.cmake
#
# Fails with one line for each include that breaks the rule.

if(NOT ROOT)
    message(FATAL_ERROR "usage: cmake -DROOT=<repository root> -P check_dependency_rule.cmake")
endif()

# What each folder may include besides itself. A folder missing here may not be included by anyone and may
# include nothing: a new folder must be given its place.
set(platform_all platform/core platform/dsp platform/graph platform/audio platform/ui platform/services)
set(allowed_platform/dsp "")
set(allowed_platform/graph platform/dsp)
set(allowed_platform/core "")
set(allowed_platform/audio platform/dsp platform/graph platform/core)
set(allowed_platform/ui platform/core)
set(allowed_platform/services platform/core platform/ui)
set(allowed_engine platform/core platform/dsp platform/graph platform/audio)
set(allowed_controls engine ${platform_all})
set(allowed_screens controls engine ${platform_all})
set(allowed_export controls engine ${platform_all})
set(allowed_menu controls engine ${platform_all})
set(allowed_mic_catalogue platform/core)
set(allowed_resources "")
set(allowed_app screens export menu controls engine mic_catalogue ${platform_all})
set(folders platform/dsp platform/graph platform/core platform/audio platform/ui platform/services engine controls
    screens export menu mic_catalogue resources app)

# The folder a path (relative to the root, or an include) belongs to; empty when it is none of the product's.
function(owning_folder path out)
    set(found "")
    foreach(folder ${folders})
        string(LENGTH "${folder}/" n)
        string(SUBSTRING "${path}" 0 ${n} head)
        if(head STREQUAL "${folder}/")
            set(found ${folder})
            break()
        endif()
    endforeach()
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(violations "")
set(checked 0)
foreach(folder ${folders})
    if(NOT IS_DIRECTORY "${ROOT}/${folder}")
        continue()
    endif()
    file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
    foreach(source ${sources})
        math(EXPR checked "${checked} + 1")
        file(STRINGS "${ROOT}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"]+\"")
        foreach(line ${includes})
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" header "${line}")
            owning_folder("${header}" target)
            if(target STREQUAL "" OR target STREQUAL folder)
                continue()
            endif()
            list(FIND allowed_${folder} ${target} index)
            if(index EQUAL -1)
                list(APPEND violations "${source}: includes ${header} (${folder} may not use ${target})")
            endif()
        endforeach()
    endforeach()
endforeach()

if(violations)
    list(JOIN violations "\n" text)
    message(FATAL_ERROR "The dependency rule is broken:\n${text}")
endif()
message(STATUS "dependency rule: ${checked} files, every include allowed")
