# Thin wrapper over CMake; the build itself lives in CMakeLists.txt.
BUILD ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
CMAKE_ARGS ?=
# CMake lists use ';' (-DSANITIZE=address;undefined), which the shell would
# take as the end of the command: each one reaches cmake escaped.
CMAKE_ARGS_SH = $(subst ;,\;,$(CMAKE_ARGS))
# Benchmarks are built unless BENCH=OFF; tests unless TESTS=OFF (then neither
# GoogleTest nor Google Benchmark is needed when both are off).
BENCH ?= ON
TESTS ?= ON

.PHONY: all deps configure build test bench demo clean format format-check

all: build

deps:
	bash deps/install.sh

configure:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVX_BENCHMARKS=$(BENCH) -DBUILD_TESTING=$(TESTS) $(CMAKE_ARGS_SH)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: deps format-check build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# Benchmarks are built with everything else but never run by CI.
bench: build
	@ls $(BUILD)/bench/ 2>/dev/null || true

# The installer's main job on a generated sample gallery, in a sandbox below
# $(BUILD)/demo (rerunnable: the sandbox is made afresh each time).
demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target Quorvane QuorvaneSample
	bash tools/quorvane-sample/demo.sh $(BUILD)

clean:
	rm -rf $(BUILD)

# C++ sources follow .clang-format; format-check fails on any file that does not.
FORMAT_FILES = $(shell git ls-files '*.cpp' '*.h' 2>/dev/null)

format:
	clang-format -i $(FORMAT_FILES)

format-check:
	@clang-format --dry-run --Werror $(FORMAT_FILES)
