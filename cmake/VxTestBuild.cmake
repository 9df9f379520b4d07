# Build time of the test programs: their own sources are compiled without
# optimisation (the libraries they test, the programs, benchmarks and fuzz
# targets keep the build type's level). A test source compiled at -O0 takes
# about a quarter less processor time than at -O2 (a precompiled GoogleTest
# and Qt header gained nothing: loading it cost what parsing saved).
set(VX_TEST_OPTIMIZE "-O0" CACHE STRING "Compile options of the test programs' own sources")

# vx_test_build_options(<target>): a test program's own sources with the
# test options.
function(vx_test_build_options target)
  target_compile_options(${target} PRIVATE ${VX_TEST_OPTIMIZE})
endfunction()
