# vestral — thin wrapper over CMake for the everyday commands.
#   make            release build (build/release/vestral, build/release/vestral-tools);
#                   PGO=ON LTO=ON: profile-guided with link-time optimisation
#   make run        build, then run the engine on this terminal (UCI on stdin/stdout)
#   make test       build everything and run every test (release, sanitizers, 32-bit)
#   make sanitize   the unit tests under AddressSanitizer + UndefinedBehaviorSanitizer
#   make m32        a 32-bit build (build/m32), with its unit tests
#   make perft-deep the perft suites to depth 6
#   make bench-instructions  instructions per node of a short bench (valgrind, x86-64-v3 build)
#   make bench-ratio  bench node rate against Stockfish's, in turns on one core
#   make ARCH=x86-64  a release build for any x86-64 processor (default: this one)
#   make LTO=ON     a release build with link-time optimisation
#   make pgo        a profile-guided build (build/pgo), trained on bench, perft and eval
#   make fuzz       the libFuzzer targets (clang), each run FUZZ_SECONDS on its corpus
#   make fuzz-smoke the same, FUZZ_SMOKE_SECONDS each, on the seeds only
#   make install    the program and its manual page under $(DESTDIR)$(PREFIX)
#   make uninstall  removes them again
#   make windows    Windows x86-64 programs (build/windows/*.exe), MinGW-w64
#   make aarch64    Linux AArch64 programs (build/aarch64)
#   make cross-test both cross builds' unit tests (under wine, qemu-user) and
#                   their bench, perft and UCI session checks
#   make dist       release archives and SHA256SUMS in build/dist
#   make web        the engine as WebAssembly and the page to play it (build/web)
#   make web-serve  serves build/web on localhost with the headers it needs
#   make web-test   the WebAssembly engine under Node.js, the page in headless Chromium

BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE   ?= cmake
RELEASE := $(BUILD)/release

# The processor the release build is for: native (this machine) by default;
# any -march name otherwise, e.g. ARCH=x86-64 for a portable binary.
ARCH    ?= native
# Link-time optimisation (ON/OFF) of the release and profile-guided builds,
# and a profile-guided release build (ON/OFF): tools/build-release.sh builds
# an instrumented vestral-tools in $(RELEASE)-train, trains it on bench,
# perft and eval (again whenever it was rebuilt), and builds $(RELEASE) from
# the profile. Both are off by default: with them the build runs on about
# a tenth fewer instructions per node, but on this processor it searched no
# faster (bench node rate 3.50 M against 3.71 M plain, medians of nine
# alternating rounds on one idle core), perft and the portable build ran
# slower, and the default build stays one plain compile.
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

.PHONY: all release run test unit-tests sanitize m32 m32-tests bench-identity bench-instructions bench-ratio pgo perft-deep deps clean install uninstall fuzz fuzz-smoke fuzz-build

all: release

deps:
	@sh tools/ensure-deps.sh

release: deps
	@CMAKE=$(CMAKE) sh tools/build-release.sh $(RELEASE) $(ARCH) $(LTO) $(PGO) $(JOBS)
	@echo "engine: $(RELEASE)/vestral"
	@echo "tools:  $(RELEASE)/vestral-tools"

# The engine ends with status 1 on "quit" and at the end of its input: that
# is its normal end, so only another status fails the target.
run: release
	@status=0; $(RELEASE)/vestral || status=$$?; [ $$status -eq 1 ] || exit $$status

# Every test: the release build's tests, the same tests under the sanitizers,
# the 32-bit build's tests, the check that both builds search alike, and a
# short run of each fuzz target. The xboard adapter for the polyglot test and
# GNU parallel for the annotator's shard test are installed when possible;
# without them those tests report themselves skipped.
# Then the browser build's tests, the cross builds' checks under wine and
# qemu-user, and the release archives unpacked and run.
test: unit-tests sanitize m32-tests bench-identity fuzz-smoke web-test cross-check dist-check

unit-tests: release
	@sh tools/ensure-deps.sh polyglot || true
	@sh tools/ensure-deps.sh parallel || true
	@cd $(RELEASE) && ctest --output-on-failure -j $(JOBS)

bench-identity: release m32
	@sh tools/compare-bench.sh $(RELEASE)/vestral-tools $(BUILD)/m32/vestral-tools 8

m32-tests: m32
	@cd $(BUILD)/m32 && ctest --output-on-failure -j $(JOBS)

sanitize: deps
	@$(CMAKE) -S . -B $(BUILD)/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" >/dev/null
	@$(CMAKE) --build $(BUILD)/sanitize -j $(JOBS)
	@cd $(BUILD)/sanitize && ctest --output-on-failure -j $(JOBS)

# Without the unversioned gcc-multilib package (it conflicts with the cross
# compilers) /usr/include/asm is missing; the 32-bit build then finds the
# kernel's x86 headers, which serve both widths, through a link of its own.
M32_INCLUDE := $(abspath $(BUILD)/m32-include)
m32: deps
	@sh tools/ensure-deps.sh m32
	@mkdir -p $(M32_INCLUDE)
	@[ -e /usr/include/asm ] || [ -e $(M32_INCLUDE)/asm ] || ln -s /usr/include/x86_64-linux-gnu/asm $(M32_INCLUDE)/asm
	@$(CMAKE) -S . -B $(BUILD)/m32 -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="-m32 -isystem $(M32_INCLUDE)" >/dev/null
	@$(CMAKE) --build $(BUILD)/m32 -j $(JOBS)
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
	@CMAKE=$(CMAKE) sh tools/build-release.sh $(COUNT_BUILD) "$(filter-out default,$(COUNT_ARCH))" $(LTO) $(PGO) $(JOBS) \
	  --target vestral-tools -DVESTRAL_TESTS=OFF
	@sh tools/bench-instructions.sh $(COUNT_BUILD)/vestral-tools 6

# The node rate of bench against Stockfish's single-thread bench, taking
# turns on one core (BENCH_ROUNDS rounds on core BENCH_CORE).
BENCH_ROUNDS ?= 5
BENCH_CORE   ?= 1
bench-ratio: release
	@sh tools/bench-ratio.sh $(RELEASE)/vestral-tools $(BENCH_ROUNDS) $(BENCH_CORE)

# A profile-guided build (GCC) in build/pgo: an instrumented build runs
# the training of tools/pgo-train.sh (bench to depth PGO_TRAIN_DEPTH, two
# perfts, the eval tool), then the program is built again from the profile
# it wrote.
PGO_TRAIN_DEPTH ?= 9
PGO_PROFILE := $(abspath $(BUILD)/pgo-profile)

pgo: deps
	@$(CMAKE) -S . -B $(BUILD)/pgo-train -DCMAKE_BUILD_TYPE=Release -DVESTRAL_ARCH=$(ARCH) -DVESTRAL_LTO=$(LTO) \
	  -DVESTRAL_TESTS=OFF -DVESTRAL_PGO=generate -DVESTRAL_PGO_DIR=$(PGO_PROFILE) >/dev/null
	@$(CMAKE) --build $(BUILD)/pgo-train --target vestral-tools -j $(JOBS)
	@sh tools/pgo-train.sh $(BUILD)/pgo-train/vestral-tools $(PGO_PROFILE) $(PGO_TRAIN_DEPTH)
	@$(CMAKE) -S . -B $(BUILD)/pgo -DCMAKE_BUILD_TYPE=Release -DVESTRAL_ARCH=$(ARCH) -DVESTRAL_LTO=$(LTO) \
	  -DVESTRAL_TESTS=OFF -DVESTRAL_PGO=use -DVESTRAL_PGO_DIR=$(PGO_PROFILE) >/dev/null
	@$(CMAKE) --build $(BUILD)/pgo -j $(JOBS)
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
	@sh tools/ensure-deps.sh fuzz
	@$(CMAKE) -S . -B $(BUILD)/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVESTRAL_FUZZ=ON -DVESTRAL_TESTS=OFF >/dev/null
	@$(CMAKE) --build $(BUILD)/fuzz --target vestral-fuzz -j $(JOBS)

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
# tools/cross-check.sh under the emulator, against the release build's
# bench signature.
WINDOWS := $(BUILD)/windows
AARCH64 := $(BUILD)/aarch64
WINE_ENV := env WINEPREFIX=$(abspath $(WINDOWS))/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
WINE    := $(WINE_ENV) wine
QEMU    := qemu-aarch64 -L /usr/aarch64-linux-gnu

.PHONY: windows aarch64 windows-tests aarch64-tests cross-test cross-check dist dist-check

windows: deps
	@sh tools/ensure-deps.sh windows
	@$(CMAKE) -S . -B $(WINDOWS) -DCMAKE_TOOLCHAIN_FILE=$(abspath cmake/toolchain-windows-x86-64.cmake) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@[ -f $(WINDOWS)/wineprefix/system.reg ] || $(WINE_ENV) wineboot -i >/dev/null 2>&1 || true
	@$(CMAKE) --build $(WINDOWS) -j $(JOBS) --target vestral vestral-tools
	@echo "engine: $(WINDOWS)/vestral.exe"
	@echo "tools:  $(WINDOWS)/vestral-tools.exe"

aarch64: deps
	@sh tools/ensure-deps.sh aarch64
	@$(CMAKE) -S . -B $(AARCH64) -DCMAKE_TOOLCHAIN_FILE=$(abspath cmake/toolchain-linux-aarch64.cmake) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@$(CMAKE) --build $(AARCH64) -j $(JOBS) --target vestral vestral-tools
	@echo "engine: $(AARCH64)/vestral"
	@echo "tools:  $(AARCH64)/vestral-tools"

windows-tests: windows
	@$(CMAKE) --build $(WINDOWS) -j $(JOBS)
	@cd $(WINDOWS) && ctest --output-on-failure -j $(JOBS)

aarch64-tests: aarch64
	@$(CMAKE) --build $(AARCH64) -j $(JOBS)
	@cd $(AARCH64) && ctest --output-on-failure -j $(JOBS)

cross-check: release windows aarch64
	@sh tools/cross-check.sh windows $(RELEASE)/vestral-tools $(WINDOWS)/vestral.exe $(WINDOWS)/vestral-tools.exe $(WINE)
	@sh tools/cross-check.sh aarch64 $(RELEASE)/vestral-tools $(AARCH64)/vestral $(AARCH64)/vestral-tools $(QEMU)

cross-test: windows-tests aarch64-tests cross-check

# Release archives in build/dist: the Windows programs, a portable Linux
# x86-64 build (any x86-64 processor, build/portable) and the AArch64
# build, each with its README and manual, and SHA256SUMS. dist-check
# unpacks each one and runs its programs (under wine, qemu-user).
DIST     := $(BUILD)/dist
PORTABLE := $(BUILD)/portable

dist: windows aarch64
	@sh tools/ensure-deps.sh dist
	@$(CMAKE) -S . -B $(PORTABLE) -DCMAKE_BUILD_TYPE=Release -DVESTRAL_ARCH=x86-64 -DVESTRAL_TESTS=OFF >/dev/null
	@$(CMAKE) --build $(PORTABLE) -j $(JOBS)
	@sh tools/make-dist.sh $(DIST) $(WINDOWS) $(PORTABLE) $(AARCH64)

dist-check: release dist
	@sh tools/dist-check.sh $(DIST) $(RELEASE)/vestral-tools $(WINE)

# The browser front end: the engine and vestral-tools built by Emscripten
# (build/wasm), laid out with the page from web/ in build/web. web-serve
# serves it at http://127.0.0.1:$(WEB_PORT)/ with the cross-origin isolation
# headers. web-test runs the WebAssembly engine under Node.js (bench
# signature, a UCI session), then the page in headless Chromium when the
# browser is there (skipped with a note otherwise).
WASM_BUILD := $(BUILD)/wasm
WEB_OUT    := $(BUILD)/web
WEB_PORT   ?= 8080
EMSCRIPTEN_ENV := NODE_PATH=/usr/share/nodejs

.PHONY: web web-serve web-test

web:
	@sh tools/ensure-deps.sh web
	@$(EMSCRIPTEN_ENV) emcmake $(CMAKE) -S . -B $(WASM_BUILD) -DCMAKE_BUILD_TYPE=Release -DVESTRAL_TESTS=OFF \
	  -DVESTRAL_PLATFORM=wasm >/dev/null
	@$(EMSCRIPTEN_ENV) $(CMAKE) --build $(WASM_BUILD) -j $(JOBS) --target vestral vestral-tools
	@sh web/build.sh $(WASM_BUILD) $(WEB_OUT)

web-serve: web
	@node web/serve.mjs $(WEB_OUT) $(WEB_PORT)

web-test: web release
	@sh tools/ensure-deps.sh chromium || true
	@VESTRAL_WEB=$(abspath $(WEB_OUT)) VESTRAL_NATIVE_TOOLS=$(abspath $(RELEASE)/vestral-tools) \
	  node --test --test-concurrency=1 web/test/node-engine.test.mjs web/test/browser.test.mjs
