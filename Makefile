# make run     installs what running needs, builds pcxview and its monitor, shows the bundled picture
# make test    installs what the tests need, builds everything, runs every test, ends with a verdict
# make wayland-test  the Wayland window on weston, mutter and kwin nested, and on sway at scales 2 and 1.5
# make check TESTS=REGEX  builds only what the tests REGEX names need, runs them on both word sizes
# make         builds everything the installed libraries allow into build/
# make dos     builds only the DOS program, build/dos/PCXVIEW.COM
# make web     builds only the page, build/web/pcxview.html
# make bench   builds, then runs the decoder benchmark, the whole-process comparison, the page's time to paint, the time to picture in a window, on Wayland (sway; mutter nested), a terminal and the whole console, and a folder's previews
# make wayland-table  what pcxview's Wayland window and its peers show on sway, weston, mutter and kwin at each scale
# make install builds and installs under PREFIX (default /usr/local; DESTDIR is honoured)
# make fuzz    fuzzes each target for FUZZ_SECONDS (default 600) on FUZZ_JOBS cores (default 1)
# make fuzz-corpus  minimises what the campaigns found into tests/fuzz/corpus
# make fuzz-coverage  the lines and branches of the program that the fuzz inputs reach
# make deb     installs the packaging tools, builds build/deb/pcxview_VERSION_ARCH.deb, lintian
# make deb-check  the package in a fresh bookworm chroot: apt install, a run, previews, purge
# make cross ARCH=A  builds for another machine (arm64 armhf i386 riscv64 s390x) into build/cross/A
# make cross-test    builds for each of them, runs their tests under QEMU, a verdict for each
# make console-test  the picture on the whole Linux console, in Debian's kernel under QEMU
#
# Each target's set-up installs only its own packages (scripts/setup.sh SET).
BUILD := build
# The nested makes of cmake's build say nothing of the folders they enter and leave.
MAKEFLAGS += --no-print-directory
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build configure run test wayland-test check install clean dos web bench wayland-table deb deb-check fuzz fuzz-build fuzz-corpus fuzz-coverage \
  cross cross-test console-test

all: build

configure:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

run:
	@./scripts/setup.sh run
	@$(MAKE) --no-print-directory configure
	@cmake --build $(BUILD) -j$(JOBS) --target pcxview pcxview-monitor
	$(BUILD)/pcxview samples/Pic002.Pcx

test:
	@./scripts/setup.sh test
	@$(MAKE) --no-print-directory build
	@python3 scripts/run_tests.py $(BUILD)

# The tests too slow for make test's ten minutes on two cores (their label in ctest).
wayland-test:
	@./scripts/setup.sh wayland-test
	@$(MAKE) --no-print-directory build
	@python3 scripts/run_tests.py $(BUILD) --label wayland-test

# The loop for one change: the ctest cases whose names TESTS finds (a regular expression, as
# ctest -R takes it), each with its twin of the decoder's other word size.
# TESTS is taken as written ($(value ...)): make would read the "$|" of '^a$|^b$' as one of its
# own variables.
TESTS_AS_WRITTEN = '$(subst ','\'',$(value TESTS))'
check:
	@[ -n $(TESTS_AS_WRITTEN) ] || { echo "make check TESTS=REGEX, e.g. make check TESTS=CommandLine" >&2; exit 2; }
	@[ -f $(BUILD)/CMakeCache.txt ] || $(MAKE) configure
	@python3 scripts/run_tests.py $(BUILD) --tests $(TESTS_AS_WRITTEN)

dos:
	@./scripts/setup.sh dos
	@$(MAKE) --no-print-directory configure
	@cmake --build $(BUILD) -j$(JOBS) --target pcxview_com

web:
	@./scripts/setup.sh web
	@$(MAKE) --no-print-directory configure
	@cmake --build $(BUILD) -j$(JOBS) --target pcxview_page

install: configure
	@cmake --build $(BUILD) -j$(JOBS) --target installed_files
	cmake --install $(BUILD) --prefix $(PREFIX)

# Each bench ends with its figures against their budgets and fails on a missed one; every
# bench runs all the same, and the last line says which missed, with the machine's load.
BENCHES := \
  "decoder|$(BUILD)/bench/decoder_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true" \
  "whole process|bench/compare_programs.sh $(BUILD)" \
  "page|python3 bench/page_bench.py $(BUILD)" \
  "time to picture in a window|tests/virtual_display.py 1920x1080x24 bench/time_to_picture.py $(BUILD)" \
  "time to picture in a window at 30 bits|tests/virtual_display.py 1920x1080x30 bench/time_to_picture.py $(BUILD)" \
  "time to picture in a window at 7680 x 4320|tests/virtual_display.py 7680x4320x24 bench/time_to_picture.py $(BUILD)" \
  "time to picture on a terminal|python3 bench/terminal_time_to_picture.py $(BUILD)" \
  "terminal images|python3 bench/terminal_image_time.py $(BUILD)" \
  "time to picture on the whole console|python3 bench/console_time_to_picture.py $(BUILD)" \
  "time to picture on Wayland, sway|/usr/bin/python3 bench/wayland_time_to_picture.py $(BUILD)" \
  "time to picture on Wayland, mutter nested|tests/virtual_display.py 1280x1024x24 /usr/bin/python3 bench/wayland_time_to_picture.py $(BUILD) mutter" \
  "a folder's previews|python3 bench/thumbnail_bench.py $(BUILD)"

bench:
	@CONSOLE_KERNEL=$(BUILD)/console/kernel ./scripts/setup.sh bench console
	@$(MAKE) --no-print-directory build
	@[ -x $(BUILD)/bench/decoder_bench ] || { echo "make bench: Google Benchmark or SDL2_image not found:" \
	  "the benchmarks are not built (scripts/setup.sh bench installs them)" >&2; exit 1; }
	@missed=""; for bench in $(BENCHES); do \
	  name=$${bench%%|*}; command=$${bench#*|}; \
	  echo "== $$name: $$command"; \
	  $$command || missed="$$missed, $$name"; \
	  echo; \
	done; \
	load="load average $$(cut -d' ' -f1-3 /proc/loadavg) on $$(nproc) cores"; \
	if [ -n "$$missed" ]; then echo "make bench: a budget missed or a bench failed: $${missed#, } ($$load)"; exit 1; fi; \
	echo "make bench: every budget held ($$load)"

# What each viewer's picture is on each compositor at each scale, by the Wayland tests' own
# checks: pcxview's Wayland window, display through Xwayland, gwenview (bench/wayland_table.py).
# A table to read, not a test: a few minutes, on a virtual display the nested compositors use.
wayland-table:
	@./scripts/setup.sh bench
	@$(MAKE) --no-print-directory build
	@tests/virtual_display.py 1280x1024x24 /usr/bin/python3 bench/wayland_table.py $(BUILD)

# The package in a fresh Debian 12 of its own (debootstrap from Debian's archive, as root):
# installed by apt, a picture shown, GNOME's thumbnail factory's previews, removed and purged.
# Minutes, and the archive: not part of make test. docs/package.md says more.
deb-check:
	@./scripts/setup.sh deb-check
	@$(MAKE) --no-print-directory build
	@/usr/bin/python3 tests/package/deb_check.py . $(BUILD)/deb-check \
	  $(BUILD)/tests/dos/pcxview_frame_dump $(BUILD)/tests/screen/screen_fixtures

# From a copy of the tree under build/deb; DEB_BUILD_OPTIONS=nocheck leaves the unit tests out.
# ARCH=A builds it for another architecture (arm64, armhf, i386, s390x) with Debian's cross tools.
deb:
	@./scripts/setup.sh deb$(if $(ARCH),-$(ARCH))
	@ARCH=$(ARCH) JOBS=$(JOBS) scripts/build_deb.sh $(BUILD)/deb

# ---- other machines ---------------------------------------------------------------------------
# Debian's cross compiler for ARCH and a toolchain file of cmake/toolchains/; the page and the
# benchmarks are the host's alone. ARCHES=... chooses the machines make cross-test runs on.
CROSS_ARCHES := arm64 armhf i386 riscv64 s390x
ARCHES ?= $(CROSS_ARCHES)

cross:
	@case " $(CROSS_ARCHES) " in *" $(ARCH) "*) ;; \
	  *) echo "make cross ARCH=A, A one of: $(CROSS_ARCHES)" >&2; exit 2 ;; esac
	@./scripts/setup.sh cross-$(ARCH)
	@cmake -S . -B $(BUILD)/cross/$(ARCH) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchains/$(ARCH).cmake \
	  -DCMAKE_BUILD_TYPE=Release -DPCXVIEW_WEB=OFF -DPCXVIEW_BENCH=OFF >/dev/null
	@cmake --build $(BUILD)/cross/$(ARCH) -j$(JOBS)

# The host's binary tests drive each machine's program: make test's set for them.
cross-test:
	@./scripts/setup.sh test cross
	@python3 scripts/cross_tests.py $(BUILD) $(ARCHES)

# The console view in a real kernel: QEMU boots Debian's own kernel (fetched into
# $(BUILD)/console/kernel by the setup, not installed) with an initramfs of the test's own, and
# pcxview runs on its first virtual console (tests/console/console_test.py). A minute or two.
console-test:
	@CONSOLE_KERNEL=$(BUILD)/console/kernel ./scripts/setup.sh console
	@$(MAKE) --no-print-directory configure
	@cmake --build $(BUILD) -j$(JOBS) --target pcxview pcxview-monitor screen_fixtures
	@python3 tests/console/console_test.py $(BUILD)

clean:
	rm -rf $(BUILD)

# ---- fuzzing ---------------------------------------------------------------------------------
# The fuzzers: clang, their own build (tests/fuzz/CMakeLists.txt names them). The corpus
# starts from the fixtures and bench pictures (seeds); tests/fuzz/corpus is the minimised
# corpus of the campaigns so far, tests/fuzz/regressions every input that once failed.
# make test has every target replay all three, then fuzzes a short while
# (scripts/run_tests.py).
FUZZ := $(BUILD)/fuzz
FUZZ_SECONDS ?= 600
FUZZ_JOBS ?= 1
FUZZERS := decoder_fuzzer decoder_fuzzer_word4 viewer_fuzzer viewer_fuzzer_word4 pixbuf_loader_fuzzer
# The monitor's readers of the terminal's answers and of the link, with corpora of their own.
MONITOR_FUZZERS := answer_fuzzer:tests/fuzz/answers link_fuzzer:tests/fuzz/link
FUZZ_FLAGS = -max_len=70000 -dict=$(CURDIR)/tests/fuzz/pcx.dict -entropic_scale_per_exec_time=1 \
  -print_final_stats=1 -artifact_prefix=$(abspath $(FUZZ))/

fuzz-build:
	@cmake -S . -B $(FUZZ) -DPCXVIEW_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(FUZZ) -j$(JOBS)
	@mkdir -p $(FUZZ)/seeds
	@$(FUZZ)/tests/fuzz/make_seeds $(FUZZ)/seeds

# A campaign: each target in turn for FUZZ_SECONDS, in FUZZ_JOBS processes that share what
# they find in $(FUZZ)/corpus-TARGET (their output: $(FUZZ)/logs-TARGET/fuzz-N.log, each
# target's kept); an input that fails is saved as $(FUZZ)/crash-*.
fuzz:
	@./scripts/setup.sh fuzz
	@$(MAKE) --no-print-directory fuzz-build
	@failed=""; for f in $(FUZZERS); do \
	  mkdir -p $(FUZZ)/corpus-$$f $(FUZZ)/logs-$$f; \
	  if (cd $(FUZZ)/logs-$$f && ../tests/fuzz/$$f -jobs=$(FUZZ_JOBS) -workers=$(FUZZ_JOBS) \
	    -max_total_time=$(FUZZ_SECONDS) $(FUZZ_FLAGS) ../corpus-$$f ../seeds \
	    $(CURDIR)/tests/fuzz/corpus $(CURDIR)/tests/fuzz/regressions); \
	  then echo "fuzz $$f: no failure in $(FUZZ_SECONDS) s; corpus-$$f holds $$(ls $(FUZZ)/corpus-$$f | wc -l) inputs of its own"; \
	  else echo "fuzz $$f: FAILED (its input: $(FUZZ)/crash-*; its logs: $(FUZZ)/logs-$$f)"; failed="$$failed $$f"; fi; \
	done; \
	for p in $(MONITOR_FUZZERS); do f=$${p%%:*}; kept=$${p#*:}; \
	  mkdir -p $(FUZZ)/corpus-$$f $(FUZZ)/logs-$$f; \
	  if (cd $(FUZZ)/logs-$$f && ../tests/fuzz/$$f -jobs=$(FUZZ_JOBS) -workers=$(FUZZ_JOBS) \
	    -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 -artifact_prefix=$(abspath $(FUZZ))/ \
	    ../corpus-$$f $(CURDIR)/$$kept); \
	  then echo "fuzz $$f: no failure in $(FUZZ_SECONDS) s; corpus-$$f holds $$(ls $(FUZZ)/corpus-$$f | wc -l) inputs of its own"; \
	  else echo "fuzz $$f: FAILED (its input: $(FUZZ)/crash-*; its logs: $(FUZZ)/logs-$$f)"; failed="$$failed $$f"; fi; \
	done; \
	if [ -n "$$failed" ]; then echo "make fuzz: failed:$$failed"; exit 1; fi; \
	echo "make fuzz: every target ran $(FUZZ_SECONDS) s without a failure"

# The corpus minimised for every target at once, into tests/fuzz/corpus: an input is kept
# when it reaches, in one of the targets, what no smaller one does.
fuzz-corpus: fuzz-build
	@rm -rf $(FUZZ)/merged && mkdir -p $(FUZZ)/merged
	@set -e; for f in $(FUZZERS); do \
	  $(FUZZ)/tests/fuzz/$$f -merge=1 -max_len=70000 $(FUZZ)/merged tests/fuzz/corpus \
	    $(wildcard $(FUZZ)/corpus-*) $(FUZZ)/seeds >$(FUZZ)/merge-$$f.log 2>&1 \
	    || { cat $(FUZZ)/merge-$$f.log; exit 1; }; \
	done
	@rm -rf tests/fuzz/corpus && cp -r $(FUZZ)/merged tests/fuzz/corpus
	@echo "tests/fuzz/corpus: $$(ls tests/fuzz/corpus | wc -l) inputs, $$(du -sh tests/fuzz/corpus | cut -f1)"

# What the seeds, the corpus and the regressions reach of the program's files: every target
# built with clang's source-based coverage in $(FUZZ_COVERAGE), replaying them all once.
FUZZ_COVERAGE := $(BUILD)/fuzz-coverage
fuzz-coverage:
	@./scripts/setup.sh fuzz
	@cmake -S . -B $(FUZZ_COVERAGE) -DPCXVIEW_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS=-fprofile-instr-generate -fcoverage-mapping" \
	  -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate >/dev/null
	@cmake --build $(FUZZ_COVERAGE) -j$(JOBS)
	@rm -rf $(FUZZ_COVERAGE)/seeds $(FUZZ_COVERAGE)/*.profraw && mkdir -p $(FUZZ_COVERAGE)/seeds
	@LLVM_PROFILE_FILE=$(FUZZ_COVERAGE)/make_seeds.prof $(FUZZ_COVERAGE)/tests/fuzz/make_seeds $(FUZZ_COVERAGE)/seeds
	@set -e; for f in $(FUZZERS); do \
	  LLVM_PROFILE_FILE=$(FUZZ_COVERAGE)/$$f.profraw $(FUZZ_COVERAGE)/tests/fuzz/$$f -runs=0 \
	    $(FUZZ_COVERAGE)/seeds tests/fuzz/corpus tests/fuzz/regressions >$(FUZZ_COVERAGE)/$$f.log 2>&1; \
	done
	@llvm-profdata-14 merge -o $(FUZZ_COVERAGE)/all.profdata $(FUZZ_COVERAGE)/*.profraw
	@llvm-cov-14 report $(FUZZ_COVERAGE)/tests/fuzz/decoder_fuzzer \
	  $(foreach f,$(filter-out decoder_fuzzer,$(FUZZERS)),-object $(FUZZ_COVERAGE)/tests/fuzz/$(f)) \
	  -instr-profile=$(FUZZ_COVERAGE)/all.profdata format/ viewer/ vga/ support/
