# Quorvel: the two commands a newcomer needs are `make run` and `make test`.
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
BUILD   ?= build
ASAN    ?= build-asan
FUZZB   ?= build-fuzz
TSAN    ?= build-tsan
# What the ThreadSanitizer build runs: the whole program's tests (and the
# HTTP client's, which the program tests need built anyway).
TSAN_DIRS ?= http;hostile;program;commands;longrun;watcher
CMAKE_FLAGS ?=

.PHONY: all build deps deps-run test test-unit test-x11 test-asan test-tsan test-repeat run bench fuzz fuzz-ci install clean format

all: build

deps:
	@scripts/install-deps test

deps-run:
	@scripts/install-deps run

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Every test: the plain build (unit, headless window and X11 tests), then the
# unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer, and
# the whole program's tests under ThreadSanitizer.
# Configured again first: a build folder made by `make run` before the test
# tools were installed has no tests in it yet.
test: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@$(MAKE) --no-print-directory build
	@$(MAKE) --no-print-directory test-unit test-x11 test-asan test-tsan

# No test gets a second run: one that fails once is a fault (of the test or
# the code) to find. The X11 tests run side by side: those on the server
# with-xvfb starts take it one at a time (RESOURCE_LOCK x11display), the
# rest start servers of their own.
test-unit:
	cd $(BUILD) && ctest -LE x11 -j $(JOBS) --output-on-failure --timeout 300

test-x11:
	cd $(BUILD) && ../scripts/with-xvfb ctest -L x11 -j $(JOBS) --output-on-failure --timeout 300

# The whole suite RUNS times in a row with no second run (LOAD=1: under
# `nice 19` beside four busy loops); counts and logs in $(BUILD)/repeat/.
RUNS ?= 20
test-repeat:
	@scripts/repeat-suite $(BUILD) $(RUNS) $(if $(filter 1,$(LOAD)),--load)

test-asan:
	cmake -S . -B $(ASAN) -DQV_SANITIZE=ON -DQV_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan-suppressions.txt:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest -L unit -j $(JOBS) --output-on-failure --timeout 300

# A report fails the test that caused it (halt_on_error); the long run is
# shortened, as the sanitizer makes each cycle several times slower. Threads
# that ended without being waited for (the kit's loopers) are not reported.
# Built with clang: GCC 12's runtime crashes inside itself in some of them.
test-tsan:
	CC=clang CXX=clang++ cmake -S . -B $(TSAN) -DQV_TSAN=ON -DQV_BENCH=OFF "-DQV_TEST_DIRS=$(TSAN_DIRS)" $(CMAKE_FLAGS)
	cmake --build $(TSAN) -j $(JOBS)
	cd $(TSAN) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:report_thread_leaks=0 QV_LONGRUN_CYCLES=150 \
	  ctest -L unit -j $(JOBS) --output-on-failure --timeout 300

# Only what building and running need: without GoogleTest and Google
# Benchmark installed the build leaves the tests and benchmarks out.
run: deps-run build
	@scripts/run-demo $(BUILD)

bench: deps build
	@scripts/run-benches $(BUILD)

# libFuzzer targets, built with clang. FUZZ_SECONDS per target.
FUZZ_SECONDS ?= 60
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZB) -DQV_FUZZ=ON -DQV_TESTS=OFF -DQV_BENCH=OFF
	cmake --build $(FUZZB) -j $(JOBS)
	@scripts/run-fuzzers $(FUZZB) $(FUZZ_SECONDS)

# A short pass of every fuzzer (30 s each), as CI runs it.
fuzz-ci: deps
	@scripts/fuzz-ci $(FUZZ_CI_SECONDS)
FUZZ_CI_SECONDS ?= 30

install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZB)
