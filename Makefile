MAKEFLAGS += --no-print-directory

JOBS := $(shell nproc)
BUILD := build
ASAN_BUILD := build-asan
TSAN_BUILD := build-tsan

.PHONY: all deps configure build test test-asan test-tsan fuzz demo bench format clean \
	wine-dsound windows windows-sources test-windows

all: build

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

# The Windows syntax check (label windows) takes longer than all the rest together: it runs in
# make windows-sources, which make windows and .ci/run call.
test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS) -LE windows

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DZAU_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j$(JOBS)
	@ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$(JOBS) -LE windows

# Suppressions cover only libraries built without ThreadSanitizer (tests/tsan.supp says which).
test-tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DZAU_TSAN=ON >/dev/null
	@cmake --build $(TSAN_BUILD) -j$(JOBS)
	@TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" \
		ctest --test-dir $(TSAN_BUILD) --output-on-failure -j$(JOBS) -LE windows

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

# Windows: the module, the host and the Windows tests cross-built for both architectures, and
# the tests run under Wine (scripts/wine-run). 32-bit programs need Debian's wine32 (i386).
# One program at a time: programs starting together on a new prefix have seen Wine's audio
# device list being made under them (DirectSoundCreate failing with 0x88890004).
WINDOWS := build-windows
WINDOWS_ARCHES := i686 x86_64

# The Windows sources checked for syntax with MinGW-w64, without building anything.
windows-sources: deps
	@bash scripts/check-windows-build

windows: deps windows-sources
	@for arch in $(WINDOWS_ARCHES); do \
		cmake -S . -B $(WINDOWS)/$$arch -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-$$arch.cmake \
			-DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null && \
		cmake --build $(WINDOWS)/$$arch -j$(JOBS) || exit 1; \
	done

test-windows: windows wine-dsound
	@bash scripts/wine-run --check
	@for arch in $(WINDOWS_ARCHES); do \
		if [ $$arch = i686 ] && [ ! -x /usr/lib/wine/wine ]; then \
			echo "test-windows: i686 skipped: Wine's 32-bit loader (wine32:i386) is not installed"; \
			continue; \
		fi; \
		echo "test-windows: $$arch"; \
		ctest --test-dir $(WINDOWS)/$$arch --output-on-failure || exit 1; \
	done

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	@rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) build-wine build-fuzz $(WINDOWS)
