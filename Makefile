# The two commands that matter: `make demo` and `make test`.
BUILD ?= build
JOBS ?= 2

.PHONY: all build demo test bench clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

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

clean:
	rm -rf $(BUILD)
