# Helpers shared by every subsystem folder.

# The command that runs a test on an X server of its own: xvfb-run's way
# (a cookie), on a display number no other suite takes, never resetting.
set(VX_XVFB_RUN ${CMAKE_SOURCE_DIR}/testing/xvfb_run.sh)

# A test's time-out only ends a run that hangs: every test waits for the
# events it needs. A sanitized build runs three to five times slower, and
# beside a busy machine's load a long test of it would reach the ordinary
# bound without hanging, so its bound is three times as long.
if(SANITIZE)
  set(VX_TEST_TIMEOUT 900)
else()
  set(VX_TEST_TIMEOUT 300)
endif()

# vx_sanitizer_test_env(<tests...>): in sanitized builds, the given tests
# (of the calling folder) run with the suppression files of
# testing/sanitizer/, whose entries each say why they are there. Tests made
# by vx_add_tests have it already.
function(vx_sanitizer_test_env)
  set(_env)
  if("address" IN_LIST SANITIZE)
    list(APPEND _env "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/testing/sanitizer/lsan.supp")
  endif()
  if("undefined" IN_LIST SANITIZE)
    list(APPEND _env "UBSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/testing/sanitizer/ubsan.supp")
  endif()
  if(_env)
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT ${_env})
  endif()
endfunction()
include(VxTestBuild)

# vx_add_tests(PREFIX <name> LIBS <libs...> [GUI | CORE] [LABELS <labels...>] [DIR <dir>])
# Every <dir>/*_test.cpp (default: tests/) becomes one test program
# <prefix>_<stem>, registered with CTest. GUI tests get a QApplication
# (offscreen) before the tests run, CORE tests a QCoreApplication; plain tests
# get none. Tests labelled x11
# run on an X server of their own (VX_XVFB_RUN), one at a time within a
# suite (x_server). Its display number is the one the server took itself,
# so a second suite on the machine never gets the same (xvfb-run -a only
# guesses a free number and can pick the one another is taking). Like a
# desktop session's server it does not reset when its last client leaves:
# a reset takes more than a second on a busy machine, and a program
# started meanwhile would find no display by the machine's load. How a
# program meets a resetting server is tested with stand-ins (its display
# check asks again until its time is up, and holds its connection until Qt
# has its own) and measured by installer/bench/start_after_close_bench.sh.
function(vx_add_tests)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(A "GUI;CORE" "PREFIX;DIR" "LIBS;LABELS;SOURCES" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR tests)
  endif()
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${A_DIR}/*_test.cpp)
  foreach(src IN LISTS _tests)
    get_filename_component(stem ${src} NAME_WE)
    set(tgt ${A_PREFIX}_${stem})
    add_executable(${tgt} ${src} ${A_SOURCES})
    if(A_GUI)
      target_link_libraries(${tgt} PRIVATE vxtesting_guimain)
    elseif(A_CORE)
      target_link_libraries(${tgt} PRIVATE vxtesting_coremain)
    else()
      target_link_libraries(${tgt} PRIVATE vxtesting_main)
    endif()
    target_link_libraries(${tgt} PRIVATE ${A_LIBS} vxtesting GTest::gtest GTest::gmock)
    vx_test_build_options(${tgt} ${src} ${A_SOURCES})
    set(_cmd $<TARGET_FILE:${tgt}>)
    if("x11" IN_LIST A_LABELS)
      add_test(NAME ${tgt} COMMAND ${VX_XVFB_RUN} ${_cmd})
    else()
      add_test(NAME ${tgt} COMMAND ${_cmd})
    endif()
    set(_env "QT_QPA_PLATFORM=offscreen;VX_SOURCE_DIR=${CMAKE_SOURCE_DIR};VX_BINARY_DIR=${CMAKE_BINARY_DIR}")
    if("thread" IN_LIST SANITIZE)
      # Kill tests fork a child that saves until it is killed; the parent
      # has Qt's threads by then, which the runtime would take as fatal.
      list(APPEND _env "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/testing/sanitizer/tsan.supp die_after_fork=0")
    endif()
    set_tests_properties(${tgt} PROPERTIES TIMEOUT ${VX_TEST_TIMEOUT} ENVIRONMENT "${_env}")
    vx_sanitizer_test_env(${tgt})
    if(A_LABELS)
      set_tests_properties(${tgt} PROPERTIES LABELS "${A_LABELS}")
    endif()
    if("x11" IN_LIST A_LABELS)
      set_property(TEST ${tgt} APPEND PROPERTY RESOURCE_LOCK x_server)
    endif()
  endforeach()
endfunction()

# vx_add_benchmark(<name> SOURCES <srcs...> LIBS <libs...>)
# Built with everything else into ${CMAKE_BINARY_DIR}/bench, never run by CTest.
function(vx_add_benchmark name)
  if(NOT VX_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  vx_unshipped_program_options(${name} ${A_SOURCES})
endfunction()

# vx_add_fuzz(<name> SOURCES <srcs...> LIBS <libs...> CORPUS <dir>)
# A target that defines LLVMFuzzerTestOneInput. With -DFUZZ=ON (clang) it is a
# libFuzzer binary; otherwise it links a small driver that feeds every file of
# the seed corpus once. Either way CTest runs it once over that corpus
# (libFuzzer with -runs=0: every seed, no new input).
function(vx_add_fuzz name)
  if(NOT FUZZ AND NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(A "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  if(FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    vx_unshipped_program_options(${name} ${A_SOURCES})
    set(_run ${name} -runs=0 ${A_CORPUS})
  else()
    target_link_libraries(${name} PRIVATE vxtesting_fuzzdriver)
    vx_test_build_options(${name} ${A_SOURCES})
    set(_run ${name} ${A_CORPUS})
  endif()
  if(BUILD_TESTING)
    add_test(NAME fuzzseed_${name} COMMAND ${_run})
    set_tests_properties(fuzzseed_${name} PROPERTIES TIMEOUT ${VX_TEST_TIMEOUT} LABELS fuzz
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    vx_sanitizer_test_env(fuzzseed_${name})
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

# vx_add_subdirs(<dirs...>): adds each listed folder below the current one
# that has a CMakeLists.txt (folders appear as their subsystem is built).
function(vx_add_subdirs)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# vx_add_all_subdirs(): every folder below the current one with a CMakeLists.txt.
function(vx_add_all_subdirs)
  file(GLOB _children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(child IN LISTS _children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# vx_add_build_info(<target> VERSION <x.y> BUILD <x.y.z.w> [COMPANY <name>])
# Stamps a program with its own build information: generates the source that
# defines APP_VERSION, BUILD_ID_NUM, BUILD_ID and the build stamp (see
# platform/app/BuildInfo.h) from this program's version and adds it to the
# target. A program built without it carries the suite's version.
set(VX_COMPANY_NAME "Veltra Technologies" CACHE STRING "Company name in the build id")
function(vx_add_build_info target)
  cmake_parse_arguments(A "" "VERSION;BUILD;COMPANY" "" ${ARGN})
  if(NOT A_COMPANY)
    set(A_COMPANY "${VX_COMPANY_NAME}")
  endif()
  set(VX_BI_TARGET ${target})
  set(VX_BI_VERSION ${A_VERSION})
  set(VX_BI_BUILD ${A_BUILD})
  set(VX_BI_COMPANY ${A_COMPANY})
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${target}_BuildInfo.cpp)
  configure_file(${CMAKE_SOURCE_DIR}/platform/app/BuildInfo.cpp.in ${_out} @ONLY)
  target_sources(${target} PRIVATE ${_out})
  target_link_libraries(${target} PRIVATE platform_app)
endfunction()

# vx_translation_sources(<out> [FILES f...] LIBRARIES lib...)
# The files lupdate reads for a program's translations: the given files and
# every .cpp and .ui of the libraries, each .cpp with its .h beside it.
function(vx_translation_sources out)
  cmake_parse_arguments(ARG "" "" "FILES;LIBRARIES" ${ARGN})
  set(files ${ARG_FILES})
  foreach(library IN LISTS ARG_LIBRARIES)
    get_target_property(folder ${library} SOURCE_DIR)
    get_target_property(sources ${library} SOURCES)
    foreach(source IN LISTS sources)
      if(source MATCHES "\\.(cpp|ui)$")
        list(APPEND files ${folder}/${source})
        string(REGEX REPLACE "\\.cpp$" ".h" header ${folder}/${source})
        if(source MATCHES "\\.cpp$" AND EXISTS ${header})
          list(APPEND files ${header})
        endif()
      endif()
    endforeach()
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# vx_links_library(<out> <library> <targets...>)
# Whether one of the targets links the library, directly or through the
# libraries they link.
function(vx_links_library out library)
  set(pending ${ARGN})
  set(seen)
  set(found FALSE)
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    if(current STREQUAL library)
      set(found TRUE)
      break()
    endif()
    get_target_property(links ${current} LINK_LIBRARIES)
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links interface)
      if(link AND TARGET ${link})
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# vx_add_program(<name> VERSION <x.y> BUILD <x.y.z.w> LIBRARIES <libs...>
#                TRANSLATE <libs...> TS_FILES <files...>)
# One program of the suite from the main.cpp of the calling folder:
# - the executable <name>, linked with LIBRARIES and stamped with its build
#   information (vx_add_build_info);
# - its translations: the TS_FILES (translations/<name>_<language>.ts), which
#   lupdate fills from main.cpp and the sources, headers and forms of the
#   TRANSLATE libraries (vx_translation_sources; the update_translations
#   target refreshes them), built with the program (target <name>_lrelease)
#   into <name>_<language>.qm beside it, where the translation loader
#   (platform/files/Language.h) finds them in the build tree;
# - the platform's catalogue (platform/ui/translations, its dialogs and the
#   reasons windows show from the platform), when the program links
#   platform_ui: built beside the program as well (same target) and
#   installed with it;
# - its install rules: the program into bin/ and its .qm files into
#   share/<name in lower case>/translations/, the platform's into
#   share/platformui/translations/, where the loader finds them from the
#   installed program's folder.
# Sets <name>_QM_FILES in the calling scope (the program's own .qm files).
function(vx_add_program name)
  cmake_parse_arguments(A "" "VERSION;BUILD" "LIBRARIES;TRANSLATE;TS_FILES" ${ARGN})
  include(GNUInstallDirs)
  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${A_LIBRARIES})
  vx_add_build_info(${name} VERSION ${A_VERSION} BUILD ${A_BUILD})
  vx_translation_sources(_sources FILES ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp LIBRARIES ${A_TRANSLATE})
  list(TRANSFORM A_TS_FILES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  qt_add_translations(${name} TS_FILES ${A_TS_FILES}
    SOURCES ${_sources}
    QM_FILES_OUTPUT_VARIABLE _qm_files
    LUPDATE_OPTIONS -no-obsolete -locations none)
  string(TOLOWER ${name} _folder)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${_qm_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/${_folder}/translations)
  vx_links_library(_links_platform_ui platform_ui ${A_LIBRARIES})
  if(_links_platform_ui AND VX_PLATFORM_UI_TS_FILES)
    qt6_add_translation(_platform_qm ${VX_PLATFORM_UI_TS_FILES})
    add_custom_target(${name}_platform_lrelease DEPENDS ${_platform_qm})
    add_dependencies(${name}_lrelease ${name}_platform_lrelease)
    install(FILES ${_platform_qm} DESTINATION ${CMAKE_INSTALL_DATADIR}/platformui/translations)
  endif()
  set(${name}_QM_FILES ${_qm_files} PARENT_SCOPE)
endfunction()
