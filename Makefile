# Top-level commands: demo, test, bench (each installs what is missing first).
JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja

.PHONY: deps build build-asan test test-normal test-asan demo bench fuzz clean

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS)

build-asan: deps
	cmake -S . -B build-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DHALVEX_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)

# Tests labelled gl draw on a display: the whole run goes under one Xvfb server with Mesa's
# software renderer, and sound goes to SDL's dummy driver. The server must not reset when its
# last client leaves: a test that closes and reopens the video system would find no display.
DISPLAY_RUN := xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
	env LIBGL_ALWAYS_SOFTWARE=1 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy

test-normal: build
	cd build && $(DISPLAY_RUN) ctest --output-on-failure -j $(JOBS)

# Any test that runs client frames opens the game window: every sanitizer test gets the whole
# call stacks that tell the display libraries' own allocations apart, and since that slow
# unwinding deadlocks llvmpipe's code generator, Mesa draws with softpipe there.
test-asan: build-asan
	cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		LSAN_OPTIONS=fast_unwind_on_malloc=0 GALLIUM_DRIVER=softpipe \
		$(DISPLAY_RUN) ctest --output-on-failure -j $(JOBS)

test: test-normal test-asan

# DEMO_ARGS go to the engine, e.g. make demo DEMO_ARGS="+set developer 1".
demo: build
	scripts/demo.sh $(DEMO_ARGS)

bench: deps
	cmake -S . -B build-bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DHALVEX_BENCH=ON -DHALVEX_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bench/bench_*; do echo "== $$b"; $(DISPLAY_RUN) $$b || exit 1; done

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVEX_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS)
	build-fuzz/fuzz/halvex_fuzz_seeds build-fuzz/seeds
	@echo "run a target on its seeds, e.g.: build-fuzz/fuzz/fuzz_cm_load -max_total_time=60 build-fuzz/seeds/cm_load"

clean:
	rm -rf build build-asan build-bench build-fuzz
