# Helpers shared by every folder's CMakeLists.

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
endfunction()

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
    add_test(NAME ${name} COMMAND ${name} ${ARG_ARGS})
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
