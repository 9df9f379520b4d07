# Build time of the test, fuzz and benchmark programs (none of them is
# shipped).

# vx_qt_generator_needs(<out> <files...>): "moc" and/or "uic" as the files
# need them (a class with Q_OBJECT, Q_GADGET or Q_NAMESPACE, an included .moc
# or moc_ file; an included ui_ header).
function(vx_qt_generator_needs out)
  set(_text "")
  foreach(_file IN LISTS ARGN)
    if(EXISTS "${_file}")
      file(READ "${_file}" _one)
      string(APPEND _text "${_one}")
    endif()
  endforeach()
  set(_needs "")
  if(_text MATCHES "Q_OBJECT|Q_GADGET|Q_NAMESPACE|#include \"[^\"]*\\.moc\"|#include \"moc_")
    list(APPEND _needs moc)
  endif()
  if(_text MATCHES "#include [\"<]ui_")
    list(APPEND _needs uic)
  endif()
  set(${out} "${_needs}" PARENT_SCOPE)
endfunction()

# vx_write_if_changed(<file> <text>): writes the file only when its text
# differs, so that what depends on it is not made again for nothing.
function(vx_write_if_changed file text)
  set(_old "")
  if(EXISTS "${file}")
    file(READ "${file}" _old)
  endif()
  if(NOT _old STREQUAL text)
    file(WRITE "${file}" "${text}")
  endif()
endfunction()

# Run as a script (cmake -DVX_SCAN_LIST=<list> -DVX_SCAN_STAMP=<stamp>
# -DVX_SCAN_DEPFILE=<depfile> -P VxTestBuild.cmake), this file is the
# build-time half of vx_qt_generators_as_needed below: it scans the files of
# every target of the list again and rewrites the stamp only when an answer
# changed. The depfile names every file read, so an edit of any of them (or
# its removal) runs the scan again.
if(CMAKE_SCRIPT_MODE_FILE AND VX_SCAN_STAMP)
  file(STRINGS "${VX_SCAN_LIST}" _lines)
  set(_needs_text "")
  set(_depfile_text "${VX_SCAN_STAMP}:")
  foreach(_line IN LISTS _lines)
    string(REPLACE "|" ";" _files "${_line}")
    list(POP_FRONT _files _target)
    vx_qt_generator_needs(_needs ${_files})
    string(APPEND _needs_text "${_target}: ${_needs}\n")
    foreach(_file IN LISTS _files)
      string(REPLACE " " "\\ " _file "${_file}")
      string(APPEND _depfile_text " \\\n  ${_file}")
    endforeach()
  endforeach()
  vx_write_if_changed("${VX_SCAN_STAMP}" "${_needs_text}")
  file(WRITE "${VX_SCAN_DEPFILE}" "${_depfile_text}\n")
  return()
endif()

# The test programs' own sources are compiled without optimisation (the
# libraries they test, the programs, benchmarks and fuzz targets keep the
# build type's level). A test source compiled at -O0 takes about a quarter
# less processor time than at -O2 (a precompiled GoogleTest and Qt header
# gained nothing: loading it cost what parsing saved).
set(VX_TEST_OPTIMIZE "-O0" CACHE STRING "Compile options of the test programs' own sources")

# vx_test_build_options(<target> <sources...>): a test program's own sources
# with the test options (the seed runs of the fuzz targets are test programs
# too), and what every program that is not shipped gets.
function(vx_test_build_options target)
  target_compile_options(${target} PRIVATE ${VX_TEST_OPTIMIZE})
  vx_unshipped_program_options(${target} ${ARGN})
endfunction()

# vx_unshipped_program_options(<target> <sources...>): a test, fuzz or
# benchmark program links with VX_LINKER (the top-level CMakeLists.txt picks
# it: the shipped programs keep the compiler's default linker), and Qt's code
# generators run for it only as its sources need them.
function(vx_unshipped_program_options target)
  if(VX_LINKER AND VX_LINKER_WORKS_${VX_LINKER})
    target_link_options(${target} PRIVATE -fuse-ld=${VX_LINKER})
  endif()
  vx_qt_generators_as_needed(${target} ${ARGN})
endfunction()

# vx_qt_generators_as_needed(<target> <sources...>): Qt's code generators run
# for the target only where its sources need them (a class with Q_OBJECT or
# Q_GADGET, an included .moc, a form, a resource file): each generator step
# costs a process and one more compile per program.
#
# The sources are scanned here, when CMake configures, and again at build time
# by one step (written at the end of the configure step, below) whenever one
# of them changed: it rewrites a stamp only when an answer differs, and only
# the stamp is a configure dependency. So an edit of a test source builds
# without running CMake again (nor the generators of the libraries beside
# it), and a source that gains or loses Q_OBJECT, a form or a .moc include
# has CMake run once more, so its target gets the generated code it needs.
function(vx_qt_generators_as_needed target)
  set(_rcc OFF)
  set(_files)
  foreach(src IN LISTS ARGN)
    if(src MATCHES "\\.qrc$")
      set(_rcc ON)
    elseif(src MATCHES "\\.(cpp|h)$")
      if(NOT IS_ABSOLUTE "${src}")
        set(src "${CMAKE_CURRENT_SOURCE_DIR}/${src}")
      endif()
      # The header beside a source is scanned with it, as the generator does.
      string(REGEX REPLACE "\\.cpp$" ".h" _header "${src}")
      foreach(_file IN ITEMS "${src}" "${_header}")
        if(EXISTS "${_file}" AND NOT _file IN_LIST _files)
          list(APPEND _files "${_file}")
        endif()
      endforeach()
    endif()
  endforeach()
  vx_qt_generator_needs(_needs ${_files})
  set(_moc OFF)
  set(_uic OFF)
  if("moc" IN_LIST _needs)
    set(_moc ON)
  endif()
  if("uic" IN_LIST _needs)
    set(_uic ON)
  endif()
  set_target_properties(${target} PROPERTIES AUTOMOC ${_moc} AUTOUIC ${_uic} AUTORCC ${_rcc})
  if(_files)
    string(REPLACE ";" "|" _line "${target};${_files}")
    set_property(GLOBAL APPEND PROPERTY VX_QT_SCAN_LINES "${_line}")
    set_property(GLOBAL APPEND_STRING PROPERTY VX_QT_SCAN_NEEDS "${target}: ${_needs}\n")
  endif()
endfunction()

# The build-time scan: one step over every file the calls above scanned,
# written once every folder has been read.
function(vx_qt_generator_scan_step)
  get_property(_lines GLOBAL PROPERTY VX_QT_SCAN_LINES)
  get_property(_needs_text GLOBAL PROPERTY VX_QT_SCAN_NEEDS)
  if(NOT _lines)
    return()
  endif()
  set(_dir "${CMAKE_BINARY_DIR}/CMakeFiles/vx_qt_generators")
  string(REPLACE ";" "\n" _list_text "${_lines}")
  vx_write_if_changed("${_dir}/scanned.txt" "${_list_text}\n")
  vx_write_if_changed("${_dir}/needs.txt" "${_needs_text}")
  set(_script "${CMAKE_SOURCE_DIR}/cmake/VxTestBuild.cmake")
  add_custom_command(OUTPUT "${_dir}/needs.txt"
    COMMAND ${CMAKE_COMMAND} "-DVX_SCAN_LIST=${_dir}/scanned.txt" "-DVX_SCAN_STAMP=${_dir}/needs.txt"
      "-DVX_SCAN_DEPFILE=${_dir}/needs.d" -P "${_script}"
    DEPENDS "${_dir}/scanned.txt" "${_script}"
    DEPFILE "${_dir}/needs.d"
    COMMENT "Checking which Qt code generators the test, fuzz and benchmark programs need"
    VERBATIM)
  # Ninja brings the stamp up to date before it decides whether to run
  # CMake again; the target only makes CMake write the step.
  add_custom_target(vx_qt_generator_scan DEPENDS "${_dir}/needs.txt")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_dir}/needs.txt")
endfunction()
get_property(_vx_scan_step_deferred GLOBAL PROPERTY VX_QT_SCAN_STEP_DEFERRED)
if(NOT _vx_scan_step_deferred)
  set_property(GLOBAL PROPERTY VX_QT_SCAN_STEP_DEFERRED ON)
  cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL vx_qt_generator_scan_step)
endif()
