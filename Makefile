# The README's commands. Builds go to build/ (release with debug info),
# build-asan/ (AddressSanitizer + UndefinedBehaviorSanitizer) and build-tsan/
# (ThreadSanitizer, only the tests where threads meet).
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)

.PHONY: all deps deps-build configure build test test-plain test-asan test-tsan demo bench fuzz \
	lint format-check level-profile screenshots clean

all: build

# What building the programs needs; `deps` adds the test and fuzzing tools.
deps-build:
	@bash scripts/deps.sh build

deps:
	@bash scripts/deps.sh build test

configure: deps-build
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: deps configure
	@cmake --build $(BUILD) -j $(JOBS)

test-plain: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DONDALYRE_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# The tests where threads meet: the GUI's (with Qt 6), and the songs
# rendered by several synthesizers at once with the archives they share.
TSAN_ENV = TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 die_after_fork=0 suppressions=$(CURDIR)/tests/gui/tsan.supp"
test-tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DONDALYRE_TSAN=ON >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target test_app test_streams
	@cd $(TSAN_BUILD) && $(TSAN_ENV) ctest --output-on-failure -j $(JOBS) -R '^Concurrent'
	@if grep -q '^ONDALYRE_GUI:BOOL=ON' $(TSAN_BUILD)/CMakeCache.txt && \
	    grep -q 'Qt6_DIR:PATH=/' $(TSAN_BUILD)/CMakeCache.txt; then \
	  cmake --build $(TSAN_BUILD) -j $(JOBS) --target test_gui && \
	  cd $(TSAN_BUILD) && $(TSAN_ENV) ctest --output-on-failure -j $(JOBS) -R '^gui_'; \
	else echo "test-tsan: no Qt 6, no GUI tests"; fi

test: test-plain test-asan test-tsan

# Only the program and its bank: no test program is built, no test tool installed.
demo: configure
	@cmake --build $(BUILD) -j $(JOBS) --target ondalyre ondalyre_bank
	@bash scripts/demo.sh $(BUILD)

bench: deps
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DONDALYRE_BENCH=ON -DONDALYRE_TESTS=ON >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS)
	@bash scripts/bench.sh $(BENCH_BUILD)

fuzz: deps
	@bash scripts/fuzz.sh $(FUZZ_BUILD)

# clang-tidy over src/ with the plain build's compile commands.
lint: deps configure
	@JOBS=$(JOBS) bash scripts/lint.sh $(BUILD)

format-check: deps
	@bash scripts/format-check.sh

# PNGs of the main window (idle, playing with the level meter and the
# keyboard, paused) from the demo song played through the real engine,
# headless, into $(BUILD)/screenshots/.
screenshots: build
	@bash scripts/screenshots.sh $(BUILD)

# Rewrites the demo's stored level profile: for intended changes of sound only.
level-profile: build
	@bash scripts/level-profile.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)
