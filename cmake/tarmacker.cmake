# Shared build settings and helpers for the subsystem folders.

add_compile_options(-Wall -Wextra)
if(TM_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()
# The optimised builds with debug information (the program's, the thread sanitizer's and the fuzzers')
# carry line tables only: stack traces, profiles and sanitizer reports keep their file and line, and the
# build takes a third less time than with full debug information. Configure with
# -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g -DNDEBUG" to debug with variables.
foreach(lang C CXX)
  if(CMAKE_${lang}_FLAGS_RELWITHDEBINFO STREQUAL "-O2 -g -DNDEBUG")
    set(CMAKE_${lang}_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG" CACHE STRING "Flags of RelWithDebInfo builds" FORCE)
  endif()
endforeach()
# Same input, same bytes on any compiler and target: no fused multiply-add contracted behind the code's back
# (and nothing here ever turns on -ffast-math).
add_compile_options(-ffp-contract=off)

# The fuzz targets run under AddressSanitizer and UndefinedBehaviorSanitizer too, so one build folder can hold
# the sanitized tests and the fuzz targets (make sanitize and make fuzz share build/sanitize).
if(TM_SANITIZE OR TM_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TM_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(TM_FUZZ)
  # Everything is instrumented for coverage; only the fuzz executables get libFuzzer's main (the tests link
  # the sanitizer runtime's empty coverage hooks).
  add_compile_options(-fsanitize=fuzzer-no-link)
  # The readers keep every check, checksums too: the targets give their inputs valid checksums where the
  # format has them, so that the fuzzed code is the code that runs.
endif()

# The library folders are compiled in unity units of TM_LIBRARY_UNITY_BATCH files each, in every build type:
# the headers they share are parsed and their inline code compiled once a unit instead of once a file.
# Measured on clean builds of the ten libraries (-j4, no ccache, other builds sharing the machine), the
# processor time of the release build (g++ -O2 -g1) fell from 422-426 s to 202 s and that of the sanitizer
# build (clang -O1 -g1, ASan, UBSan, fuzzer coverage) from 553-563 s to 361 s and that of the thread
# sanitizer build from 403 s to 272 s; units of 16 saved no more (204 s and 350 s) and leave fewer units to
# compile side by side. A file-local name (anonymous namespace, static) is therefore spelt once in its
# folder. Inlined across a unit's files, g++ 12 may warn falsely (-Wmaybe-uninitialized) where a file alone
# drew no warning: write the code so that it reads what it means (RunFolder searches the text it was given,
# not a copy of it) rather than turning the warning off. 0 compiles each file alone.
set(TM_LIBRARY_UNITY_BATCH 8 CACHE STRING "Library files compiled together in one unit (0: each alone)")

# tm_library_units(<target>): compiles the library target's files in unity units (TM_LIBRARY_UNITY_BATCH).
function(tm_library_units target)
  if(TM_LIBRARY_UNITY_BATCH GREATER 0)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TM_LIBRARY_UNITY_BATCH})
  endif()
endfunction()

# tm_add_subsystem(<name> DEPENDS <lower subsystems and libraries...>)
# One static library per subsystem folder, built from every .cpp in the folder (in unity units).
# Headers are included as "<folder>/<file>.h" from the source root.
function(tm_add_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  tm_library_units(${name})
endfunction()
