# kestrova_add_fuzz_target(<name> SOURCES <files...> LIBS <targets...> CORPUS <folder>)
# A fuzz target is a source that defines LLVMFuzzerTestOneInput (and, if it needs one, an
# LLVMFuzzerInitialize). Every build makes <name>_replay, a plain program that feeds it each file of
# the corpus folder, registered with CTest, so the plain and the sanitizer passes replay the corpus.
# Configured with clang and -DKESTROVA_FUZZ=ON, the build also makes <name>_fuzz, the libFuzzer
# program (with AddressSanitizer), to run by hand:   <name>_fuzz -max_total_time=600 <corpus copy>
option(KESTROVA_FUZZ "Also build libFuzzer programs of the fuzz targets (needs clang)" OFF)
if(KESTROVA_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(WARNING "KESTROVA_FUZZ needs clang (CXX=clang++); only the corpus replays are built")
elseif(KESTROVA_FUZZ)
    # Coverage from the libraries under test as well, or libFuzzer sees only the target's own lines.
    # With -DKESTROVA_SANITIZE=ON the libraries are checked by AddressSanitizer too.
    add_compile_options(-fsanitize=fuzzer-no-link)
    add_link_options(-fsanitize=fuzzer-no-link)
endif()

function(kestrova_add_fuzz_target name)
    cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
    add_executable(${name}_replay ${F_SOURCES} ${PROJECT_SOURCE_DIR}/tests/fuzz/ReplayMain.cpp)
    target_link_libraries(${name}_replay PRIVATE kestrova_options ${F_LIBS})
    add_test(NAME ${name}_replay COMMAND ${name}_replay ${F_CORPUS})
    set_tests_properties(${name}_replay PROPERTIES
        TIMEOUT 300
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1")
    if(KESTROVA_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        add_executable(${name}_fuzz ${F_SOURCES})
        set(_fuzz -fsanitize=fuzzer)
        if(NOT KESTROVA_SANITIZE)
            list(APPEND _fuzz -fsanitize=address,undefined)
        endif()
        target_compile_options(${name}_fuzz PRIVATE ${_fuzz})
        target_link_options(${name}_fuzz PRIVATE ${_fuzz})
        target_link_libraries(${name}_fuzz PRIVATE kestrova_options ${F_LIBS})
    endif()
endfunction()
