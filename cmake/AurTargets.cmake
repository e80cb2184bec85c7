# Helpers shared by every folder's CMakeLists.

# Batched compiles: the sources of a target are compiled a few at a time, each batch one compiler run that
# includes them, so the Qt, GoogleTest and standard headers they share are read once per batch instead of
# once per file (the plain build from nothing takes 1,140 CPU-seconds instead of 2,040). The batch files name
# the sources relative to the checkout and lie at the same place in every build folder, so a clone elsewhere on
# the machine still hits the compiler cache. Sources in one batch share one translation unit: names in their
# anonymous namespaces must differ, and a source that cannot share (AUR_ALONE on the file) is compiled alone.
# -DAUR_BATCHED_COMPILES=OFF compiles each source on its own (a change to one file then recompiles one file).
option(AUR_BATCHED_COMPILES "Compile each target's sources in batches (faster from an empty cache)" ON)
set(AUR_BATCH_SIZE 8 CACHE STRING "Sources per batched compile")

function(aur_batch_sources target)
    if(NOT AUR_BATCHED_COMPILES)
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    set(members "")
    foreach(source IN LISTS sources)
        get_source_file_property(alone ${source} AUR_ALONE)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE path)
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${path}" NORMALIZE in_checkout)
        cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${path}" NORMALIZE generated)
        # Generated sources (in the build folder) and sources marked alone are compiled on their own.
        if(source MATCHES "\\.cpp$" AND in_checkout AND NOT generated AND NOT alone)
            cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
            list(APPEND members "#include \"${relative}\"\n")
            set_source_files_properties(${source} PROPERTIES HEADER_FILE_ONLY ON)
        endif()
    endforeach()
    list(LENGTH members total)
    if(total EQUAL 0)
        return()
    endif()
    set(batch_files "")
    set(first 0)
    while(first LESS total)
        list(SUBLIST members ${first} ${AUR_BATCH_SIZE} batch)
        list(JOIN batch "" content)
        math(EXPR index "${first} / ${AUR_BATCH_SIZE}")
        set(file ${CMAKE_CURRENT_BINARY_DIR}/batches/${target}_${index}.cpp)
        file(CONFIGURE OUTPUT ${file} CONTENT "${content}" @ONLY) # rewritten only when it changes
        list(APPEND batch_files ${file})
        math(EXPR first "${first} + ${AUR_BATCH_SIZE}")
    endwhile()
    target_sources(${target} PRIVATE ${batch_files})
    set_source_files_properties(${batch_files} PROPERTIES SKIP_AUTOGEN ON)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    # A test's fixture in an anonymous namespace is the base of its tests' classes: GCC warns of that in any
    # file but the one it compiles, and a batch includes them all.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

# aur_library(NAME SOURCES ... [QT]): a static library with the project's warnings and repo-root includes.
# QT turns on moc for the target. Links are declared by the caller with target_link_libraries.
function(aur_library name)
    cmake_parse_arguments(ARG "QT" "" "SOURCES" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${AUR_WARNINGS})
    if(ARG_QT)
        set_target_properties(${name} PROPERTIES AUTOMOC ON)
        target_compile_definitions(${name} PUBLIC QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING)
    endif()
    aur_batch_sources(${name})
endfunction()

# Every test program runs through this launcher (tests/support/run_test_program.sh): one that the loader could
# not start is started once more. A test added with add_test directly puts it before the program too.
set(AUR_TEST_LAUNCHER bash ${PROJECT_SOURCE_DIR}/tests/support/run_test_program.sh)

# aur_test(NAME LABEL label SOURCES ... LIBS ... [GUI] [ARGS ...]): one GoogleTest executable, run by ctest
# (with ARGS on its command line).
# GUI gives it a QApplication on the offscreen platform; otherwise a QCoreApplication. A test that needs a
# fixture (the suite's shared audio servers) is also labelled "servers": `make test-shuffled` runs those again,
# and `make check-sanitize` runs them in a shuffled order.
function(aur_test name)
    cmake_parse_arguments(ARG "GUI;NOSANITIZE" "LABEL;TIMEOUT" "SOURCES;LIBS;FIXTURES;ENV;ARGS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_compile_options(${name} PRIVATE ${AUR_WARNINGS})
    # Failure messages print strings and enumerations as text (GoogleTest finds the printers only where seen).
    target_compile_options(${name} PRIVATE "SHELL:-include ${PROJECT_SOURCE_DIR}/tests/support/printers.h")
    # The checkout's and build folder's paths come from tests/support/build_paths.h, not from definitions here.
    target_compile_definitions(${name} PRIVATE QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING)
    if(ARG_GUI)
        target_link_libraries(${name} PRIVATE aur_test_main_gui)
    else()
        target_link_libraries(${name} PRIVATE aur_test_main_core)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    aur_batch_sources(${name})
    add_test(NAME ${name} COMMAND ${AUR_TEST_LAUNCHER} $<TARGET_FILE:${name}> ${ARG_ARGS})
    set(labels ${ARG_LABEL})
    if(ARG_NOSANITIZE)
        list(APPEND labels nosanitize)
    endif()
    if(ARG_FIXTURES)
        list(APPEND labels servers)
    endif()
    set(env "QT_QPA_PLATFORM=offscreen" ${ARG_ENV})
    # A binary in which nothing passed and nothing failed (every test skipped itself, or a filter matched
    # nothing) exits with 77 (tests/support/test_run_result.h): ctest shows it as skipped, not as passed.
    set_tests_properties(${name} PROPERTIES LABELS "${labels}" ENVIRONMENT "${env}" SKIP_RETURN_CODE 77)
    if(ARG_TIMEOUT)
        set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    endif()
    if(ARG_FIXTURES)
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${ARG_FIXTURES}")
    else()
        # A run with GTEST_SHUFFLE (make check-sanitize) shuffles the tests on the shared servers, to catch one
        # that leaves a server changed for the next; the others keep their order.
        set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION "GTEST_SHUFFLE=unset:")
    endif()
endfunction()
