# The project's commands. Every target installs what is missing first.
SHELL := /bin/bash
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
NOUI_BUILD ?= build-noui
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= $(shell nproc)
BENCH_REPETITIONS ?=
CMAKE_FLAGS ?=

.PHONY: all deps build run test test-noui bench test-asan fuzz clean

all: build

deps:
	@scripts/install-deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	scripts/run-main.sh $(BUILD)

test: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure

$(NOUI_BUILD)/build.ninja: | deps
	cmake -S . -B $(NOUI_BUILD) -G Ninja -DQUILLMAR_BUILD_UI=OFF $(CMAKE_FLAGS)

# Everything below the user interface builds without Qt and passes its unit tests.
test-noui: deps $(NOUI_BUILD)/build.ninja
	cmake --build $(NOUI_BUILD) -j $(JOBS)
	ctest --test-dir $(NOUI_BUILD) -j $(JOBS) -L unit --output-on-failure

bench: build
	scripts/run-benches.sh $(BUILD) $(BENCH_REPETITIONS)

$(ASAN_BUILD)/build.ninja: | deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLMAR_SANITIZE=ON $(CMAKE_FLAGS)

test-asan: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  ctest --test-dir $(ASAN_BUILD) -j $(JOBS) -L 'unit|integration' --output-on-failure

$(FUZZ_BUILD)/build.ninja: | deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DQUILLMAR_FUZZ=ON -DQUILLMAR_BUILD_UI=ON $(CMAKE_FLAGS)

# The session side's targets read with parts of the user interface, so the fuzz tree has it on (a
# tree configured before without it is switched over).
fuzz: deps $(FUZZ_BUILD)/build.ninja
	@grep -q '^QUILLMAR_BUILD_UI:BOOL=ON' $(FUZZ_BUILD)/CMakeCache.txt || cmake -DQUILLMAR_BUILD_UI=ON $(FUZZ_BUILD)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	scripts/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(NOUI_BUILD)
