# Thin wrapper over CMake; the build itself lives in CMakeLists.txt.
BUILD ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all deps configure build test bench clean

all: build

deps:
	bash deps/install.sh

configure:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# Benchmarks are built with everything else but never run by CI.
bench: build
	@ls $(BUILD)/bench/ 2>/dev/null || true

clean:
	rm -rf $(BUILD)
