# Front door: `make run` runs the plug-in in the simulated receiver over a demo
# disk; `make check` builds everything and runs every test (plain build, then the
# unit tests, the hostile-disk runs and the fault table again under
# AddressSanitizer + UBSan, and every test again under TSan).
JOBS   ?= $(shell nproc)
BUILD  ?= build
ASAN   ?= build-asan
TSAN   ?= build-tsan
FUZZ   ?= build-fuzz
TARGET ?= build-mipsel
DIST   ?= dist
CMAKE_FLAGS ?=
CTEST_FLAGS ?= --output-on-failure -j $(JOBS) --timeout 900

.PHONY: all deps build run check check-plain check-asan check-tsan check-fuzz target check-target dist clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: build
	scripts/run-demo $(BUILD)

check: check-plain check-asan check-tsan check-fuzz check-target

check-plain: build
	cd $(BUILD) && ctest $(CTEST_FLAGS)

check-asan: deps
	cmake -S . -B $(ASAN) -G Ninja -DSANITIZE=address -DMORVANTIDE_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest $(CTEST_FLAGS) -L 'unit|fuzz|e2e_hostile|e2e_faults'

# Every suite, not those of a label: a suite that starts threads (or runs
# boxsim, whose console thread runs beside the firmware's) needs no label to
# be checked, so none can be left out by a label forgotten.
check-tsan: deps
	cmake -S . -B $(TSAN) -G Ninja -DSANITIZE=thread -DMORVANTIDE_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	cmake --build $(TSAN) -j $(JOBS)
	cd $(TSAN) && TSAN_OPTIONS=halt_on_error=1 ctest $(CTEST_FLAGS) --no-tests=error

# libFuzzer targets (clang, ASan + UBSan), each run for a short bounded time.
check-fuzz: deps
	cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
	  -DSANITIZE=address -DMORVANTIDE_FUZZ=ON -DMORVANTIDE_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	cmake --build $(FUZZ) -j $(JOBS) --target fuzz_targets
	cd $(FUZZ) && ctest $(CTEST_FLAGS) -L fuzz --no-tests=error

# The receiver build: 32-bit little-endian MIPS, Debian's mipsel cross compiler.
# `make target` builds $(TARGET)/Morvantide.tap with the mipsel boxsim and
# tests; `make target PLUGIN_ONLY=1` only the plug-in.
TARGET_CMAKE = cmake -S . -B $(TARGET) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mipsel-linux-gnu.cmake \
  -DMORVANTIDE_HOST_BIN_DIR=$(abspath $(BUILD))/bin -DMORVANTIDE_PLUGIN_ONLY=$(if $(PLUGIN_ONLY),ON,OFF) $(CMAKE_FLAGS)

target: deps
	$(TARGET_CMAKE) >/dev/null
	cmake --build $(TARGET) -j $(JOBS)

# The tests on the receiver's CPU: cross-built, run under qemu-mipsel; the
# PC's build provides the tools they run.
check-target: build
	$(MAKE) --no-print-directory target PLUGIN_ONLY=
	cd $(TARGET) && ctest $(CTEST_FLAGS) --no-tests=error

# The install package for the receiver: $(DIST)/Morvantide-<version>-mipsel.tar.gz
# laid out like the box's disk (scripts/make-dist), from the cross-built
# plug-in and the PC build's font maker.
dist: build
	$(MAKE) --no-print-directory target PLUGIN_ONLY=1
	scripts/make-dist --host $(BUILD) --target $(TARGET) --out $(DIST)

clean:
	rm -rf $(BUILD) $(ASAN) $(TSAN) $(FUZZ) $(TARGET) $(DIST)
