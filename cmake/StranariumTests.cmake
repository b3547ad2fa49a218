# How a test is added, for tests/ and for the tools' tests beside them in tools/ alike. Included
# by the top-level CMakeLists.txt before any folder, so that every folder can use it.
include(GoogleTest)

# The public corpora the readers' tests read (the BMP Suite, MIDI files), in the repository.
set(STRANARIUM_CORPUS_DIR "${PROJECT_SOURCE_DIR}/tests/corpus" CACHE PATH
    "Folder of the public test corpora (bmpsuite/, midi/)")

# What every test runs in: the windows on the screenless platform, UTF-8 for the file names.
set(STRANARIUM_TEST_ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")

# Where the tests find the public corpora, their fixtures and the sample database.
function(stranarium_test_paths target)
    target_compile_definitions(${target} PRIVATE
        STRANARIUM_CORPUS_DIR="${STRANARIUM_CORPUS_DIR}"
        STRANARIUM_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
        STRANARIUM_SAMPLE_DIR="${PROJECT_SOURCE_DIR}/sample")
endfunction()

# One test program and its ctest entry:
#   stranarium_test(NAME target SOURCES a_test.cpp ... LIBRARIES lib ... [QT] [GTEST] [CASES]
#                   [ENVIRONMENT VAR=value ...] [TIMEOUT seconds])
# QT: a Qt Test program (linking the windows' test helpers); GTEST: a GoogleTest program with
# GoogleTest's main; neither: a GoogleTest program with a main of its own. CASES: each GoogleTest
# case is a ctest entry of its own; else the program is one entry, named NAME. Every test gets
# the paths above and runs in STRANARIUM_TEST_ENVIRONMENT (plus what ENVIRONMENT adds), within
# TIMEOUT (300 s unless given).
function(stranarium_test)
    cmake_parse_arguments(PARSE_ARGV 0 arg "QT;GTEST;CASES" "NAME;TIMEOUT" "SOURCES;LIBRARIES;ENVIRONMENT")
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 300)
    endif()
    add_executable(${arg_NAME} ${arg_SOURCES})
    target_link_libraries(${arg_NAME} PRIVATE ${arg_LIBRARIES})
    stranarium_test_paths(${arg_NAME})
    set(environment ${STRANARIUM_TEST_ENVIRONMENT} ${arg_ENVIRONMENT})
    if(arg_QT)
        target_link_libraries(${arg_NAME} PRIVATE test_support_windows Qt6::Test)
    else()
        target_link_libraries(${arg_NAME} PRIVATE test_support)
        if(arg_GTEST)
            target_link_libraries(${arg_NAME} PRIVATE GTest::gtest_main)
        else()
            target_link_libraries(${arg_NAME} PRIVATE GTest::gtest)
        endif()
    endif()
    if(arg_CASES)
        gtest_discover_tests(${arg_NAME} DISCOVERY_TIMEOUT 60
            PROPERTIES TIMEOUT ${arg_TIMEOUT} ENVIRONMENT "${environment}")
    else()
        add_test(NAME ${arg_NAME} COMMAND ${arg_NAME})
        set_tests_properties(${arg_NAME} PROPERTIES TIMEOUT ${arg_TIMEOUT} ENVIRONMENT "${environment}")
    endif()
endfunction()

# Every *_test.cpp of a folder without windows is one GoogleTest program, <folder>_<file>.
function(stranarium_gtests folder)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    foreach(source ${tests})
        get_filename_component(name ${source} NAME_WE)
        stranarium_test(NAME ${folder}_${name} GTEST CASES SOURCES ${source} LIBRARIES ${ARGN})
    endforeach()
endfunction()

# Every *_test.cpp of a window folder is one Qt Test program, <folder>_<file>, run without a
# display.
function(stranarium_qt_tests folder)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    foreach(source ${tests})
        get_filename_component(name ${source} NAME_WE)
        stranarium_test(NAME ${folder}_${name} QT SOURCES ${source} LIBRARIES ${ARGN})
    endforeach()
endfunction()
