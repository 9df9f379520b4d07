# Build time of the test programs: their own sources are compiled without
# optimisation (the libraries they test, the programs, benchmarks and fuzz
# targets keep the build type's level). A test source compiled at -O0 takes
# about a quarter less processor time than at -O2 (a precompiled GoogleTest
# and Qt header gained nothing: loading it cost what parsing saved).
set(VX_TEST_OPTIMIZE "-O0" CACHE STRING "Compile options of the test programs' own sources")

# vx_test_build_options(<target> <sources...>): a test program's own sources
# with the test options (the seed runs of the fuzz targets are test programs
# too), and Qt's code generators only as its sources need them.
function(vx_test_build_options target)
  target_compile_options(${target} PRIVATE ${VX_TEST_OPTIMIZE})
  vx_qt_generators_as_needed(${target} ${ARGN})
endfunction()

# vx_qt_generators_as_needed(<target> <sources...>): Qt's code generators run
# for the target only where its sources need them (a class with Q_OBJECT or
# Q_GADGET, an included .moc, a form, a resource file): each generator step
# costs a process and one more compile per program.
function(vx_qt_generators_as_needed target)
  set(_moc OFF)
  set(_uic OFF)
  set(_rcc OFF)
  foreach(src IN LISTS ARGN)
    if(src MATCHES "\\.qrc$")
      set(_rcc ON)
    elseif(src MATCHES "\\.(cpp|h)$")
      if(NOT IS_ABSOLUTE "${src}")
        set(src "${CMAKE_CURRENT_SOURCE_DIR}/${src}")
      endif()
      # The header beside a source is scanned with it, as the generator does;
      # an edit of either configures again, so a class given Q_OBJECT later
      # gets its generated code.
      string(REGEX REPLACE "\\.cpp$" ".h" _header "${src}")
      set(_text "")
      foreach(_file IN ITEMS "${src}" "${_header}")
        if(EXISTS "${_file}")
          file(READ "${_file}" _one)
          string(APPEND _text "${_one}")
          set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_file}")
        endif()
      endforeach()
      if(_text MATCHES "Q_OBJECT|Q_GADGET|Q_NAMESPACE|#include \"[^\"]*\\.moc\"|#include \"moc_")
        set(_moc ON)
      endif()
      if(_text MATCHES "#include [\"<]ui_")
        set(_uic ON)
      endif()
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC ${_moc} AUTOUIC ${_uic} AUTORCC ${_rcc})
endfunction()
