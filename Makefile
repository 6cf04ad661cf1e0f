# Thin wrapper over CMake: `make demo` runs the main job, `make test` builds
# and passes every test.
BUILD      := build
TEST_BUILD := build-test
FUZZ_BUILD := build-fuzz
WINDOWS_BUILD := build-windows
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 20

.PHONY: all dos windows demo test unit-test fuzz fuzz-smoke bench clean

all:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVELDORAX_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

# The DOS stub alone, beside vxpack where --dos looks for it:
# $(BUILD)/VELDORAX.EXE (needs g++-multilib).
dos:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVELDORAX_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS) --target veldorax_dos

# The Windows stub alone: $(WINDOWS_BUILD)/VELDORAXW.EXE (needs g++-mingw-w64-i686).
windows:
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_BUILD_TYPE=Release -DVELDORAX_TESTS=OFF -DVELDORAX_BENCH=OFF
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target veldorax_windows

demo: all
	bash scripts/demo.sh $(BUILD)

test: unit-test fuzz-smoke

unit-test:
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVELDORAX_SANITIZE=ON -DVELDORAX_WERROR=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

fuzz:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	      -DVELDORAX_SANITIZE=ON -DVELDORAX_FUZZ=ON -DVELDORAX_WERROR=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# A short run of every fuzz target, bounded in time.
fuzz-smoke: fuzz
	bash scripts/fuzz_smoke.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

bench: all
	bash bench/compare.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(FUZZ_BUILD) $(WINDOWS_BUILD) demo
