# ruvo_add_test_suites(<target> [ENVIRONMENT <var=value>...] [FIRST <regex>])
#
# Registers one ctest entry per test suite of a GoogleTest program, each running its
# suite in one process (--gtest_filter=<suite>.*). A suite's tests then share what its
# SetUpTestSuite prepares (one LibreOffice, one set of clips), and the program's start
# (its shared libraries, under ASan its shadow memory) is paid once a suite instead of
# once a test. The suites are listed when ctest runs, from the program as it was built.
# Suites whose name matches FIRST (the long real-program ones) start before the others, so
# that a fresh build's first run does not end on one of them alone; later runs in the same
# build folder order the suites by the times ctest measured.
function(ruvo_add_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 S "" "FIRST" "ENVIRONMENT")
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(listing ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.txt)
  file(GENERATE OUTPUT ${script} CONTENT "
set(program \"$<TARGET_FILE:${target}>\")
if(NOT EXISTS \"\${program}\")
  add_test(${target}_NOT_BUILT \"\${program}\")
  return()
endif()
if(NOT EXISTS \"${listing}\" OR \"\${program}\" IS_NEWER_THAN \"${listing}\")
  execute_process(COMMAND \"\${program}\" --gtest_list_tests OUTPUT_VARIABLE tests RESULT_VARIABLE listed TIMEOUT 120)
  if(NOT listed EQUAL 0)
    add_test(${target}_CANNOT_LIST_ITS_TESTS \"\${program}\" --gtest_list_tests)
    return()
  endif()
  file(WRITE \"${listing}\" \"\${tests}\")
endif()
file(STRINGS \"${listing}\" lines)
set(found 0)
foreach(line IN LISTS lines)
  if(line MATCHES \"^([^ #][^ ]*)\\\\.\")
    set(suite \"\${CMAKE_MATCH_1}\")
    add_test(\"\${suite}\" \"\${program}\" \"--gtest_filter=\${suite}.*\")
    set_tests_properties(\"\${suite}\" PROPERTIES ENVIRONMENT \"${S_ENVIRONMENT}\" TIMEOUT 2400)
    if(NOT \"${S_FIRST}\" STREQUAL \"\" AND suite MATCHES \"${S_FIRST}\")
      set_tests_properties(\"\${suite}\" PROPERTIES COST 1000)
    endif()
    math(EXPR found \"\${found} + 1\")
  endif()
endforeach()
if(found EQUAL 0)
  add_test(${target}_LISTS_NO_TESTS \"\${program}\" --gtest_list_tests)
  set_tests_properties(${target}_LISTS_NO_TESTS PROPERTIES WILL_FAIL ON)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
