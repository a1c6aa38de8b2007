# Read by ctest (a test include file of tests/CMakeLists.txt, tm_add_test_suites) for one test executable:
# lists the executable's tests and adds one ctest test per suite, "<suite>.*", which runs the suite's tests
# in one process (--gtest_filter=<suite>.*). The list is made again whenever the executable is newer.
# Set by the caller: TM_SUITES_EXE (the executable), TM_SUITES_DIR (the tests' working folder) and
# TM_SUITES_OUT (the generated list of tests, included at the end).
if(NOT EXISTS "${TM_SUITES_EXE}")
  # Not built yet: one test that fails and says so, as CMake's own discovery does.
  get_filename_component(name "${TM_SUITES_EXE}" NAME)
  add_test("${name}_NOT_BUILT" "${name}_NOT_BUILT")
  return()
endif()
if(NOT EXISTS "${TM_SUITES_OUT}" OR "${TM_SUITES_EXE}" IS_NEWER_THAN "${TM_SUITES_OUT}")
  execute_process(COMMAND "${TM_SUITES_EXE}" --gtest_list_tests
                  WORKING_DIRECTORY "${TM_SUITES_DIR}"
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${TM_SUITES_EXE} --gtest_list_tests failed (${result}):\n${listing}${errors}")
  endif()
  # A suite's line is its name and a dot at the start of the line, a parameterised suite's with its
  # instantiation's prefix ("RealAirports/DamagedAirport.") and a typed suite's with a comment after it; its
  # tests follow, indented. Other lines (gtest_main's greeting) have no such name.
  string(REPLACE "\n" ";" lines "${listing}")
  set(tests "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}.*")
      string(APPEND tests "add_test([==[${suite}]==] [==[${TM_SUITES_EXE}]==] [==[--gtest_filter=${suite}]==])\n"
                          "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${TM_SUITES_DIR}]==])\n")
    endif()
  endforeach()
  if(tests STREQUAL "")
    message(FATAL_ERROR "${TM_SUITES_EXE} lists no test:\n${listing}")
  endif()
  file(WRITE "${TM_SUITES_OUT}" "${tests}")
endif()
include("${TM_SUITES_OUT}")
