# The two commands a user needs: `make demo` and `make test`.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 2
TSAN_BUILD ?= build-tsan

.PHONY: all deps build demo test test-asan test-tsan bench fuzz fuzz-short clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

# The demo needs only the runner: build just that.
demo: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS) --target tarsimel-run
	@scripts/demo $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) test-asan
	$(MAKE) fuzz-short
	$(MAKE) test-tsan

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARSIMEL_SANITIZE=ON -DTARSIMEL_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp ctest --output-on-failure -j $(JOBS)

# The tests that run the worker thread, the replications on threads, the
# individuals of a generation on threads, the
# dialogs edited while the worker runs, the surface that two threads draw on,
# the window's tests with the worker, and the desktop program under Xvfb,
# under ThreadSanitizer (Qt itself is not instrumented: tests/ui/tsan.supp
# leaves its own threads out, and for the program on a real X server the
# libraries below Qt are left out too).
QTESTS = qtest_menu qtest_loading qtest_messages
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARSIMEL_TSAN=ON -DTARSIMEL_BENCH=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target test_run test_evo test_ui $(QTESTS) test_gui tarsimel-app tarsimel-run
	TSAN_OPTIONS=halt_on_error=1 $(TSAN_BUILD)/tests/test_run --gtest_filter='replications*'
	TSAN_OPTIONS=halt_on_error=1 $(TSAN_BUILD)/tests/test_evo --gtest_filter='*parallel_eval*'
	TSAN_OPTIONS=halt_on_error=1 $(TSAN_BUILD)/tests/test_ui --gtest_filter='qt_surface_threads*'
	TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/ui/tsan.supp" $(TSAN_BUILD)/tests/test_ui --gtest_filter='worker*'
	for t in $(QTESTS); do \
	  QT_QPA_PLATFORM=offscreen TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/ui/tsan.supp" \
	    $(TSAN_BUILD)/tests/$$t || exit 1; \
	done
	TSAN_OPTIONS="halt_on_error=1 ignore_noninstrumented_modules=1 suppressions=$(CURDIR)/tests/ui/tsan.supp" \
	  $(TSAN_BUILD)/tests/test_gui

# Every reader of a user's file under libFuzzer for FUZZ_SECONDS each; a
# fault leaves its input in $(FUZZ_BUILD)/fuzz-work/ (keep it in
# tests/data/regress/).
fuzz: deps
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARSIMEL_FUZZ=ON -DTARSIMEL_TESTS=OFF -DTARSIMEL_BENCH=OFF
	cmake --build $(FUZZ_BUILD) --target fuzzers -j $(JOBS)
	fuzz/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

fuzz-short:
	$(MAKE) fuzz FUZZ_SECONDS=20

# The benchmarks (BM_example_*: every example's ns per robot cycle), the
# table of every example's ns, ratio to the floor loop and instructions per
# robot cycle (callgrind, when valgrind is there), then a whole headless
# evolution timed against the floor loop (10 and 30 generations, 5 rounds
# each).
RATIO ?= ../shared/bench/ratio
bench: build
	$(BUILD)/bin/tarsimel-bench
	bench/cycle-table $(BUILD)/bin $(if $(wildcard $(dir $(RATIO))floor.c),$(dir $(RATIO))floor.c)
	@if [ -x $(RATIO) ]; then \
		cc -O2 -o $(BUILD)/floor $(dir $(RATIO))floor.c -lm && \
		echo "floor loop: $$($(BUILD)/floor 5000000 | cut -d' ' -f1) ns per cycle (BM_example_*: ns_per_robot_cycle over it)" && \
		$(RATIO) $(abspath $(BUILD))/bin 5 10 && $(RATIO) $(abspath $(BUILD))/bin 5 30; \
	else echo "bench: no $(RATIO), ratio to the floor loop not measured"; fi

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) build-* demo-run
