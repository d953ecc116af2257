# kestrova_add_test(<name> SOURCES <files...> LIBS <targets...>)
# A QtTest executable run by CTest offscreen. tests/support gives each test its own current folder,
# and makes a question its scripted dialogs have no answer for a failure of the test.
enable_testing()
function(kestrova_add_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/TestSetup.cpp)
    target_link_libraries(${name} PRIVATE kestrova_options test_support Qt6::Test ${T_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1;KESTROVA_SOURCE_DIR=${PROJECT_SOURCE_DIR};KESTROVA_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()
