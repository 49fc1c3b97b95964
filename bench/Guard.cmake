# Runs one benchmark and holds figures it prints to limits: the quick runs
# that ctest makes of the benchmarks (label bench; see kestrin_bench_guard in
# bench/CMakeLists.txt).
#
#   cmake -DBENCHMARK=<path> [-DARGS=<arg>|<arg>...] -DLIMITS=<name> <= <limit>|...
#         [-DFLOCK=<flock> -DLOCK=<file>] -P Guard.cmake
#
# A figure is the number that follows "<name>: " at the start of a line of
# the benchmark's output (bench/Figure.h prints them so). The guard fails
# when the benchmark fails, when a figure is above its limit, or when its
# line is missing or holds no number ("failed (...)", "not measured
# (...)"); a figure printed as "skipped (...)" passes with its reason (a
# package the machine lacks). With LOCK the benchmark runs under flock(1) on
# that file, as the tests on the debug port hold it.
cmake_minimum_required(VERSION 3.25)

if(NOT BENCHMARK OR NOT LIMITS)
  message(FATAL_ERROR "Guard.cmake: BENCHMARK and LIMITS are needed")
endif()
string(REPLACE "|" ";" _args "${ARGS}")
string(REPLACE "|" ";" _limits "${LIMITS}")
set(_command ${BENCHMARK} ${_args})
if(LOCK)
  set(_command ${FLOCK} ${LOCK} ${_command})
endif()

string(REPLACE ";" " " _shown "${_command}")
message(STATUS "guard: ${_shown}")
execute_process(COMMAND ${_command}
                OUTPUT_VARIABLE _output ECHO_OUTPUT_VARIABLE
                RESULT_VARIABLE _result)
if(NOT _result STREQUAL "0")
  message(FATAL_ERROR "guard: the benchmark ended with ${_result}")
endif()

set(_failed "")
set(_text "\n${_output}")
foreach(_limit IN LISTS _limits)
  string(FIND "${_limit}" "<=" _at)
  if(_at LESS 1)
    message(FATAL_ERROR "guard: \"${_limit}\" is no \"name <= limit\"")
  endif()
  string(SUBSTRING "${_limit}" 0 ${_at} _name)
  math(EXPR _after "${_at} + 2")
  string(SUBSTRING "${_limit}" ${_after} -1 _bound)
  string(STRIP "${_name}" _name)
  string(STRIP "${_bound}" _bound)

  string(FIND "${_text}" "\n${_name}: " _line)
  if(_line LESS 0)
    message(STATUS "guard: ${_name}: not printed")
    list(APPEND _failed "${_name}")
    continue()
  endif()
  string(LENGTH "\n${_name}: " _skip)
  math(EXPR _line "${_line} + ${_skip}")
  string(SUBSTRING "${_text}" ${_line} -1 _rest)
  string(FIND "${_rest}" "\n" _end)
  string(SUBSTRING "${_rest}" 0 ${_end} _rest)
  string(REGEX MATCH "^-?[0-9]+(\\.[0-9]+)?" _figure "${_rest}")
  if(_figure STREQUAL "")
    if(_rest MATCHES "^skipped")
      message(STATUS "guard: ${_name}: ${_rest}")
    else()
      message(STATUS "guard: ${_name}: no figure (${_rest})")
      list(APPEND _failed "${_name}")
    endif()
  elseif(_figure GREATER _bound)
    message(STATUS "guard: ${_name}: ${_figure}, above its limit ${_bound}")
    list(APPEND _failed "${_name}")
  else()
    message(STATUS "guard: ${_name}: ${_figure}, within its limit ${_bound}")
  endif()
endforeach()
if(_failed)
  string(REPLACE ";" ", " _failed "${_failed}")
  message(FATAL_ERROR "guard: ${_failed}")
endif()
