# vestral — thin wrapper over CMake for the everyday commands.
#
# MAKE_TARGETS is the list of the targets, one line each: "make help"
# prints it, and the README's table of make targets is the same list
# (tests/docs_readme_test.cpp checks that they agree and that every target
# of this file is in it).
define MAKE_TARGETS
make                     the release build: build/release/vestral and build/release/vestral-tools
make release             the same release build
make run                 builds, then runs the engine on this terminal (UCI on standard input and output)
make test                every test: unit-tests, sanitize, m32-tests, bench-identity, fuzz-smoke, web-test, cross-check, dist-check, identity-check
make unit-tests          the release build's unit tests
make sanitize            the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer (build/sanitize)
make m32                 a 32-bit build (build/m32)
make m32-tests           the 32-bit build's unit tests
make bench-identity      the bench signatures of the release and the 32-bit build, which must agree
make perft-deep          the perft suites to depth 6
make bench-instructions  instructions per node of bench 6 under valgrind, on a build of its own for x86-64-v3 (COUNT_ARCH)
make bench-ratio         bench's node rate against Stockfish's, the two in turns on one core (BENCH_ROUNDS, BENCH_CORE)
make pgo                 a profile-guided build of its own in build/pgo, trained on bench, perft and eval
make fuzz                the libFuzzer targets (clang), each run FUZZ_SECONDS on its corpus in build/fuzz-corpus
make fuzz-smoke          the same, FUZZ_SMOKE_SECONDS each, from the seeds only
make fuzz-build          builds the fuzz targets in build/fuzz without running them
make install             the program and its manual page under DESTDIR and PREFIX (ENGINE=path: a program already built)
make uninstall           removes them again
make windows             the Windows x86-64 programs, build/windows/vestral.exe and vestral-tools.exe (clang against MinGW-w64)
make windows-tests       the Windows build's unit tests under wine
make aarch64             the Linux AArch64 programs, build/aarch64/vestral and vestral-tools
make aarch64-tests       the AArch64 build's unit tests under qemu-user
make cross-check         each cross build under its emulator: the bench signature, the perft suite and a UCI session
make cross-test          windows-tests, aarch64-tests and cross-check
make dist                the release archives and SHA256SUMS in build/dist
make dist-check          unpacks each release archive and runs its programs
make identity-check      the identity table (tests/identity) on the portable build, a quarter of it under wine and qemu-user
make identity-record     records the identity table again from the release build (a change of behaviour, on purpose)
make web                 the engine as WebAssembly and the page to play it (build/web)
make web-serve           serves build/web on localhost (WEB_PORT, default 8080) with the headers it needs
make web-serve-only      serves a page already built (WEB_OUT, default build/web) without building it
make web-test            the WebAssembly engine under Node.js against the native one, the page in headless Chromium
make deps                checks for the packages the build needs (installs them when run as root)
make clean               removes every build directory
make help                prints this list
make ARCH=x86-64         a release build for any x86-64 processor (the default, ARCH=native, is for this one)
make PGO=ON LTO=ON       the release build profile-guided (trained in build/release-train) and link-time optimised
endef

BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE   ?= cmake
RELEASE := $(BUILD)/release

# The processor the release build is for: native (this machine) by default;
# any -march name otherwise, e.g. ARCH=x86-64 for a portable binary.
ARCH    ?= native
# Link-time optimisation (ON/OFF) of the release and profile-guided builds,
# and a profile-guided release build (ON/OFF): scripts/build-release.sh
# builds an instrumented vestral-tools in $(RELEASE)-train, trains it on
# bench, perft and eval (again whenever it was rebuilt), and builds
# $(RELEASE) from the profile. Both are off by default: with them the build
# runs on about a tenth fewer instructions per node, but on this processor
# it searched no faster (bench node rate 3.50 M against 3.71 M plain,
# medians of nine alternating rounds on one idle core), perft and the
# portable build ran slower, and the default build stays one plain compile.
LTO     ?= OFF
PGO     ?= OFF

# Installation. Debian keeps chess engines in /usr/games, so PREFIX=/usr
# installs there; any other prefix (default /usr/local) uses PREFIX/bin.
# ENGINE=<path> installs an already built program without building.
PREFIX  ?= /usr/local
DESTDIR ?=
BINDIR  ?= $(if $(filter /usr,$(PREFIX)),$(PREFIX)/games,$(PREFIX)/bin)
MANDIR  ?= $(PREFIX)/share/man
ENGINE  ?=

# The CMake builds run a make of their own with -j $(JOBS). Handed the
# jobserver of a "make -jN" as well, that make would warn "-jN forced in
# submake" and leave it, so the builds get this make's flags without it,
# and as a make of their own they print no "Entering directory" lines.
SUBMAKE_ENV = env -u MAKELEVEL MAKEFLAGS='$(filter-out -j% --jobserver-auth=% --jobserver-fds=%,$(MAKEFLAGS))'

# $(call configure,<build directory>,<CMake arguments>[,<wrapper>]): the
# one way a build directory is configured here (quietly). <wrapper> runs
# CMake for another toolchain (emcmake for the WebAssembly build).
configure = $(SUBMAKE_ENV) $(3) $(CMAKE) -S . -B $(1) $(2) >/dev/null
# $(call build,<build directory>[,<targets>]): builds a configured build
# directory (every target when none is named) with $(JOBS) jobs.
build = $(SUBMAKE_ENV) $(CMAKE) --build $(1) -j $(JOBS)$(if $(2), --target $(2))
# $(RELEASE_BUILD) <dir> <arch> <LTO> <PGO> <jobs> [--target <t>] [CMake arguments]:
# a release build, profile-guided when <PGO> is ON (scripts/build-release.sh,
# the one path of the profile-guided builds).
RELEASE_BUILD = $(SUBMAKE_ENV) CMAKE=$(CMAKE) sh scripts/build-release.sh

.PHONY: all release run test unit-tests sanitize m32 m32-tests bench-identity bench-instructions bench-ratio pgo perft-deep deps clean install uninstall fuzz fuzz-smoke fuzz-build help

all: release

# Prints the list of targets at the top of this file.
help:
	@: $(info $(MAKE_TARGETS))

deps:
	@sh scripts/ensure-deps.sh

release: deps
	@$(RELEASE_BUILD) $(RELEASE) $(ARCH) $(LTO) $(PGO) $(JOBS)
	@echo "engine: $(RELEASE)/vestral"
	@echo "tools:  $(RELEASE)/vestral-tools"

# The engine ends with status 1 on "quit" and at the end of its input: that
# is its normal end, so only another status fails the target.
run: release
	@status=0; $(RELEASE)/vestral || status=$$?; [ $$status -eq 1 ] || exit $$status

# Every test: the release build's tests, the same tests under the sanitizers,
# the 32-bit build's tests, the check that both builds search alike, and a
# short run of each fuzz target. The xboard adapter for the polyglot test,
# GNU parallel for the annotator's shard test and Stockfish for its
# other-engine test are installed when possible; without them those tests
# report themselves skipped.
# Then the browser build's tests, the cross builds' checks under wine and
# qemu-user, and the release archives unpacked and run.
test: unit-tests sanitize m32-tests bench-identity fuzz-smoke web-test cross-check dist-check identity-check

unit-tests: release
	@sh scripts/ensure-deps.sh polyglot || true
	@sh scripts/ensure-deps.sh parallel || true
	@sh scripts/ensure-deps.sh stockfish || true
	@cd $(RELEASE) && ctest --output-on-failure -j $(JOBS)

bench-identity: release m32
	@sh scripts/compare-bench.sh $(RELEASE)/vestral-tools $(BUILD)/m32/vestral-tools 8

m32-tests: m32
	@cd $(BUILD)/m32 && ctest --output-on-failure -j $(JOBS)

SANITIZE_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer

sanitize: deps
	@$(call configure,$(BUILD)/sanitize,-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)")
	@$(call build,$(BUILD)/sanitize)
	@cd $(BUILD)/sanitize && ctest --output-on-failure -j $(JOBS)

# Without the unversioned gcc-multilib package (it conflicts with the cross
# compilers) /usr/include/asm is missing; the 32-bit build then finds the
# kernel's x86 headers, which serve both widths, through a link of its own.
M32_INCLUDE := $(abspath $(BUILD)/m32-include)
m32: deps
	@sh scripts/ensure-deps.sh m32
	@mkdir -p $(M32_INCLUDE)
	@[ -e /usr/include/asm ] || [ -e $(M32_INCLUDE)/asm ] || ln -s /usr/include/x86_64-linux-gnu/asm $(M32_INCLUDE)/asm
	@$(call configure,$(BUILD)/m32,-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="-m32 -isystem $(M32_INCLUDE)")
	@$(call build,$(BUILD)/m32)
	@echo "engine: $(BUILD)/m32/vestral"
	@echo "tools:  $(BUILD)/m32/vestral-tools"

# The stable figure of speed: instructions per node of bench 6, counted by
# valgrind (the node rate varies from run to run on a busy machine). valgrind
# cannot run every -march=native build (it knows no AVX-512), so the count
# is taken on a build of its own in $(BUILD)/count-<arch>: for
# -march=x86-64-v3 where the processor has it, else for -march=x86-64, and
# for the compiler's default target away from x86-64, with the release
# build's PGO and LTO settings. COUNT_ARCH=<name> chooses another.
COUNT_ARCH ?= $(shell if [ "$$(uname -m)" != x86_64 ]; then echo default; \
  elif [ -r /proc/cpuinfo ] && for f in avx2 bmi1 bmi2 fma movbe f16c abm; do \
    grep -qw $$f /proc/cpuinfo || exit 1; done; then echo x86-64-v3; else echo x86-64; fi)
COUNT_BUILD := $(BUILD)/count-$(COUNT_ARCH)

bench-instructions: deps
	@$(RELEASE_BUILD) $(COUNT_BUILD) "$(filter-out default,$(COUNT_ARCH))" $(LTO) $(PGO) $(JOBS) \
	  --target vestral-tools -DVESTRAL_TESTS=OFF
	@sh scripts/bench-instructions.sh $(COUNT_BUILD)/vestral-tools 6

# The node rate of bench against Stockfish's single-thread bench, taking
# turns on one core (BENCH_ROUNDS rounds on core BENCH_CORE).
BENCH_ROUNDS ?= 5
BENCH_CORE   ?= 1
bench-ratio: release
	@sh scripts/bench-ratio.sh $(RELEASE)/vestral-tools $(BENCH_ROUNDS) $(BENCH_CORE)

# A profile-guided build (GCC) in build/pgo, on the release build's path
# with PGO=ON: an instrumented vestral-tools in build/pgo-train runs the
# training of scripts/pgo-train.sh (bench, two perfts, the eval tool) into
# build/pgo-profile, then the programs are built from that profile.
pgo: deps
	@$(RELEASE_BUILD) $(BUILD)/pgo $(ARCH) $(LTO) ON $(JOBS) -DVESTRAL_TESTS=OFF
	@echo "engine: $(BUILD)/pgo/vestral"
	@echo "tools:  $(BUILD)/pgo/vestral-tools"

perft-deep: release
	$(RELEASE)/vestral-tools perft --suite tests/data/perftsuite.epd --max-depth 6
	$(RELEASE)/vestral-tools perft --suite tests/data/standard.epd --max-depth 6

install: $(if $(ENGINE),,release)
	install -d "$(DESTDIR)$(BINDIR)" "$(DESTDIR)$(MANDIR)/man6"
	install -m 0755 "$(or $(ENGINE),$(RELEASE)/vestral)" "$(DESTDIR)$(BINDIR)/vestral"
	install -m 0644 docs/vestral.6 "$(DESTDIR)$(MANDIR)/man6/vestral.6"

uninstall:
	rm -f "$(DESTDIR)$(BINDIR)/vestral" "$(DESTDIR)$(MANDIR)/man6/vestral.6"

# The fuzz targets: an engine built by clang with libFuzzer's coverage and
# the address and undefined-behaviour sanitizers (build/fuzz). "fuzz" grows
# the corpora kept in build/fuzz-corpus; "fuzz-smoke" starts from the seeds
# each time. Failing inputs land in build/fuzz-artifacts/<target>/ (smoke
# runs: build/fuzz-smoke-artifacts/<target>/).
FUZZ_SECONDS       ?= 60
FUZZ_SMOKE_SECONDS ?= 5

fuzz-build:
	@sh scripts/ensure-deps.sh fuzz
	@$(call configure,$(BUILD)/fuzz,-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESTRAL_FUZZ=ON -DVESTRAL_TESTS=OFF)
	@$(call build,$(BUILD)/fuzz,vestral-fuzz)

fuzz: fuzz-build
	@sh tests/fuzz/run.sh $(BUILD)/fuzz $(FUZZ_SECONDS) $(BUILD)/fuzz-corpus $(BUILD)/fuzz-artifacts

fuzz-smoke: fuzz-build
	@rm -rf $(BUILD)/fuzz-smoke-corpus
	@sh tests/fuzz/run.sh $(BUILD)/fuzz $(FUZZ_SMOKE_SECONDS) $(BUILD)/fuzz-smoke-corpus $(BUILD)/fuzz-smoke-artifacts

clean:
	rm -rf $(BUILD)

# Cross builds from this machine, each from its CMake toolchain file in
# cmake/: Windows x86-64 (MinGW-w64, static, run by wine in a prefix of the
# build's own) and Linux AArch64 (run by qemu-user with the cross
# compiler's libraries). The programs are built for the architecture's
# baseline, without -march. "windows" and "aarch64" build the programs,
# the *-tests targets also the unit tests, which ctest runs under the
# emulator; cross-check runs the bench, perft and UCI session checks of
# scripts/cross-check.sh under the emulator, against the release build's
# bench signature. The emulator's command is the toolchain file's: each
# cross build writes it as <build>/emulator, which runs a program under it.
WINDOWS := $(BUILD)/windows
AARCH64 := $(BUILD)/aarch64

.PHONY: windows aarch64 windows-tests aarch64-tests cross-test cross-check dist dist-check

windows: deps
	@sh scripts/ensure-deps.sh windows
	@$(call configure,$(WINDOWS),-DCMAKE_TOOLCHAIN_FILE=$(abspath cmake/toolchain-windows-x86-64.cmake) -DCMAKE_BUILD_TYPE=Release -DVESTRAL_UNITY=ON)
	@[ -f $(WINDOWS)/wineprefix/system.reg ] || $(WINDOWS)/emulator wineboot -i >/dev/null 2>&1 || true
	@$(call build,$(WINDOWS),vestral vestral-tools)
	@echo "engine: $(WINDOWS)/vestral.exe"
	@echo "tools:  $(WINDOWS)/vestral-tools.exe"

aarch64: deps
	@sh scripts/ensure-deps.sh aarch64
	@$(call configure,$(AARCH64),-DCMAKE_TOOLCHAIN_FILE=$(abspath cmake/toolchain-linux-aarch64.cmake) -DCMAKE_BUILD_TYPE=Release)
	@$(call build,$(AARCH64),vestral vestral-tools)
	@echo "engine: $(AARCH64)/vestral"
	@echo "tools:  $(AARCH64)/vestral-tools"

windows-tests: windows
	@$(call build,$(WINDOWS))
	@cd $(WINDOWS) && ctest --output-on-failure -j $(JOBS)

aarch64-tests: aarch64
	@$(call build,$(AARCH64))
	@cd $(AARCH64) && ctest --output-on-failure -j $(JOBS)

cross-check: release windows aarch64
	@sh scripts/cross-check.sh windows $(RELEASE)/vestral-tools $(WINDOWS)/vestral.exe $(WINDOWS)/vestral-tools.exe $(WINDOWS)/emulator
	@sh scripts/cross-check.sh aarch64 $(RELEASE)/vestral-tools $(AARCH64)/vestral $(AARCH64)/vestral-tools $(AARCH64)/emulator

cross-test: windows-tests aarch64-tests cross-check

# Release archives in build/dist: for Windows and for Linux on x86-64 a
# build for any x86-64 processor (build/windows, build/portable) and one for
# x86-64-v3 processors (AVX2, BMI2: build/windows-v3, build/portable-v3),
# which names the baseline archive and ends on an older processor; the
# AArch64 build; each with its README and manual, and SHA256SUMS.
# dist-check unpacks each one and runs its programs (under wine, qemu-user).
DIST        := $(BUILD)/dist
PORTABLE    := $(BUILD)/portable
PORTABLE_V3 := $(BUILD)/portable-v3
WINDOWS_V3  := $(BUILD)/windows-v3
VERSION     := $(shell sh scripts/version.sh)

dist: windows aarch64
	@sh scripts/ensure-deps.sh dist
	@$(call configure,$(PORTABLE),-DCMAKE_BUILD_TYPE=Release -DVESTRAL_ARCH=x86-64 -DVESTRAL_TESTS=OFF)
	@$(call build,$(PORTABLE))
	@$(call configure,$(PORTABLE_V3),-DCMAKE_BUILD_TYPE=Release -DVESTRAL_ARCH=x86-64-v3 -DVESTRAL_TESTS=OFF \
	  -DVESTRAL_BASELINE_ARCHIVE=vestral-$(VERSION)-linux-x86-64.tar.gz)
	@$(call build,$(PORTABLE_V3))
	@$(call configure,$(WINDOWS_V3),-DCMAKE_TOOLCHAIN_FILE=$(abspath cmake/toolchain-windows-x86-64.cmake) \
	  -DCMAKE_BUILD_TYPE=Release -DVESTRAL_ARCH=x86-64-v3 -DVESTRAL_TESTS=OFF -DVESTRAL_UNITY=ON \
	  -DVESTRAL_BASELINE_ARCHIVE=vestral-$(VERSION)-windows-x86-64.zip)
	@$(call build,$(WINDOWS_V3),vestral vestral-tools)
	@sh scripts/make-dist.sh $(DIST) $(WINDOWS) $(WINDOWS_V3) $(PORTABLE) $(PORTABLE_V3) $(AARCH64)

dist-check: release dist
	@sh scripts/dist-check.sh $(DIST) $(RELEASE)/vestral-tools $(abspath $(WINDOWS)/emulator) $(abspath $(AARCH64)/emulator)

# The identity check (tests/identity): ctest runs it in the release,
# sanitizer and 32-bit builds; identity-check runs it on the portable build
# and on a quarter of the table under wine and qemu-user. A commit
# that means to change the engine's behaviour records the table again by
# identity-record (from the release build) and says why.
IDENTITY_TABLE := tests/identity/table.txt

.PHONY: identity-check identity-record

identity-check: dist
	@$(PORTABLE)/vestral-identity check $(IDENTITY_TABLE)
	@$(call build,$(WINDOWS),vestral-identity)
	@$(WINDOWS)/emulator $(WINDOWS)/vestral-identity.exe check $(IDENTITY_TABLE) --part 0/4
	@$(call build,$(AARCH64),vestral-identity)
	@$(AARCH64)/emulator $(AARCH64)/vestral-identity check $(IDENTITY_TABLE) --part 0/4

identity-record: release
	@$(RELEASE)/vestral-identity record $(IDENTITY_TABLE)

# The browser front end: the engine, vestral-tools and the review module
# of "Analyse a game" built by Emscripten (build/wasm), laid out with the page from web/ in build/web. web-serve
# serves it at http://127.0.0.1:$(WEB_PORT)/ with the cross-origin isolation
# headers. web-test runs the WebAssembly engine under Node.js (bench
# signature, a UCI session), then the page in headless Chromium when the
# browser is there (skipped with a note otherwise). Emscripten finds the
# Node.js modules it needs through NODE_PATH.
WASM_BUILD := $(BUILD)/wasm
WEB_OUT    := $(BUILD)/web
WEB_PORT   ?= 8080
# Every test file of the page, found by name so that a new one runs too.
WEB_TESTS  := $(sort $(wildcard web/test/*.test.mjs))

.PHONY: web web-serve web-serve-only web-test

web: export NODE_PATH := /usr/share/nodejs
web:
	@sh scripts/ensure-deps.sh web
	@$(call configure,$(WASM_BUILD),-DCMAKE_BUILD_TYPE=Release -DVESTRAL_TESTS=OFF,emcmake)
	@$(call build,$(WASM_BUILD),vestral vestral-tools vestral-review)
	@$(call configure,$(WASM_BUILD)-simd,-DCMAKE_BUILD_TYPE=Release -DVESTRAL_TESTS=OFF -DVESTRAL_WASM_SIMD=ON,emcmake)
	@$(call build,$(WASM_BUILD)-simd,vestral vestral-tools)
	@sh web/build.sh $(WASM_BUILD) $(WEB_OUT) $(WASM_BUILD)-simd

web-serve: web
	@node web/serve.mjs $(WEB_OUT) $(WEB_PORT)

# The page already built (WEB_OUT, or the web folder of an archive), served
# without building it first.
web-serve-only:
	@test -f $(WEB_OUT)/index.html || { echo "no page in $(WEB_OUT): make web builds it (or WEB_OUT=folder)"; exit 1; }
	@node web/serve.mjs $(WEB_OUT) $(WEB_PORT)

web-test: web release
	@sh scripts/ensure-deps.sh chromium || true
	@VESTRAL_WEB=$(abspath $(WEB_OUT)) VESTRAL_NATIVE_TOOLS=$(abspath $(RELEASE)/vestral-tools) \
	  node --test --test-concurrency=1 $(WEB_TESTS)
