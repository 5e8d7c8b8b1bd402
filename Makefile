# The two commands that matter: `make demo` and `make test`.
BUILD ?= build
JOBS ?= 2
# CMake's own make runs below this one; without this every step of it
# would say which directory it enters and leaves.
MAKEFLAGS += --no-print-directory

.PHONY: all build demo test test-asan fuzz bench clean

all: build

# The optimised program without debugging information (configure a build
# directory of your own with -DCMAKE_BUILD_TYPE=Debug to debug).
$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS)

# The demo needs only the program and its data files, not the tests.
demo: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS) --target qorva qorva_data
	sh examples/run-demo.sh $(BUILD)

# The tests are built only where GoogleTest was found; a configuration made
# before it was installed is made again first.
TESTS_FILE = $(BUILD)/tests/CTestTestfile.cmake
test: $(BUILD)/CMakeCache.txt
	@[ -f $(TESTS_FILE) ] || cmake -S . -B $(BUILD) > /dev/null
	@[ -f $(TESTS_FILE) ] || { echo "make test needs GoogleTest: apt-get install libgtest-dev (Debian), then make test again" >&2; exit 1; }
	cmake --build $(BUILD) -j$(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# Measures QORVA against mawk and wc on large logs (kept in bench/logs/);
# not a test. Options go in BENCH_ARGS, e.g.
# make bench BENCH_ARGS="--sizes=100 --kinds=binkd --rounds=5".
bench: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS) --target qorva_bench
	$(BUILD)/bench/qorva_bench --logs=$(CURDIR)/bench/logs $(BENCH_ARGS)

# The whole suite again, built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer; any report stops the test that made it. The
# same build directory holds the fuzz targets, so the library is built with
# clang once for both.
ASAN_BUILD ?= build-asan
SANITIZE = -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer

$(ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_CXX_FLAGS="-O1 $(SANITIZE) -fsanitize=fuzzer-no-link" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE)" -DQORVA_FUZZ=ON

test-asan: $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	cd $(ASAN_BUILD) && UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j$(JOBS)

# Every fuzz target for FUZZ_SECONDS each (all of them, or those named in
# FUZZ_TARGETS), or for FUZZ_RUNS inputs from the seed FUZZ_SEED; see
# fuzz/run.sh.
FUZZ_SECONDS ?= 60
fuzz: $(ASAN_BUILD)/CMakeCache.txt
	FUZZ_BUILD=$(ASAN_BUILD) FUZZ_JOBS=$(JOBS) FUZZ_RUNS=$(FUZZ_RUNS) FUZZ_SEED=$(FUZZ_SEED) \
	  sh fuzz/run.sh $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
