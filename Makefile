MAKEFLAGS += --no-print-directory

JOBS := $(shell nproc)
BUILD := build
ASAN_BUILD := build-asan
TSAN_BUILD := build-tsan

.PHONY: all deps configure build test test-asan test-tsan fuzz demo bench format clean wine-dsound

all: build

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DZAU_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j$(JOBS)
	@ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$(JOBS)

# Suppressions cover only libraries built without ThreadSanitizer (tests/tsan.supp says which).
test-tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DZAU_TSAN=ON >/dev/null
	@cmake --build $(TSAN_BUILD) -j$(JOBS)
	@TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" \
		ctest --test-dir $(TSAN_BUILD) --output-on-failure -j$(JOBS)

# libFuzzer targets (clang), each for FUZZ_SECONDS (default 60).
fuzz: deps
	@JOBS=$(JOBS) bash scripts/fuzz

demo: build
	@./$(BUILD)/zau3d demo -o demo.wav

bench: build
	@bash bench/run

# dsound.dll for Wine, for 64-bit and 32-bit programs: ELF files that Wine loads in place of its
# own (scripts/wine-dsound-install puts them into a prefix).
wine-dsound: deps
	@cmake -S dsound/winelib -B build-wine/x86_64 >/dev/null
	@cmake --build build-wine/x86_64 -j$(JOBS)
	@if bash scripts/wine-dsound-i386-ready; then \
		cmake -S dsound/winelib -B build-wine/i686 -DZAU_WINE_M32=ON >/dev/null && \
		cmake --build build-wine/i686 -j$(JOBS); \
	fi

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	@rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) build-wine build-fuzz
