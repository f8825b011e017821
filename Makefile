# make run     installs what running needs, builds pcxview and its monitor, shows the bundled picture
# make test    installs what the tests need, builds everything, runs every test, ends with a verdict
# make         builds everything the installed libraries allow into build/
# make dos     builds only the DOS program, build/dos/PCXVIEW.COM
# make web     builds only the page, build/web/pcxview.html
# make bench   builds, then runs the decoder benchmark, the whole-process comparison and the page's time to paint
# make install builds and installs under PREFIX (default /usr/local; DESTDIR is honoured)
# make fuzz    fuzzes the whole program for FUZZ_SECONDS (default 600)
# make deb     installs the packaging tools, builds build/deb/pcxview_VERSION_ARCH.deb, lintian
#
# Each target's set-up installs only its own packages (scripts/setup.sh SET).
BUILD := build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build configure run test install clean dos web bench deb fuzz fuzz-build

all: build

configure:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

run:
	@./scripts/setup.sh run
	@$(MAKE) --no-print-directory configure
	@cmake --build $(BUILD) -j$(JOBS) --target pcxview pcxview-monitor
	cd samples && ../$(BUILD)/pcxview

test:
	@./scripts/setup.sh test
	@$(MAKE) --no-print-directory build
	@python3 scripts/run_tests.py $(BUILD)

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

bench:
	@./scripts/setup.sh bench
	@$(MAKE) --no-print-directory build
	$(BUILD)/bench/decoder_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
	bench/compare_programs.sh $(BUILD)
	python3 bench/page_bench.py $(BUILD)
	tests/virtual_display.py 1920x1080x24 bench/time_to_picture.py $(BUILD)

# From a copy of the tree under build/deb; DEB_BUILD_OPTIONS=nocheck leaves the unit tests out.
deb:
	@./scripts/setup.sh deb
	@JOBS=$(JOBS) scripts/build_deb.sh $(BUILD)/deb

clean:
	rm -rf $(BUILD)

# ---- fuzzing ---------------------------------------------------------------------------------
# The fuzzer: clang, its own build. The corpus starts from the fixtures (seeds) and keeps
# what earlier runs found (corpus); every input that once failed is in tests/fuzz/regressions.
# make test replays both and fuzzes a short while (scripts/run_tests.py).
FUZZ := $(BUILD)/fuzz
FUZZ_SECONDS ?= 600
FUZZER = $(FUZZ)/tests/fuzz/viewer_fuzzer

fuzz-build:
	@cmake -S . -B $(FUZZ) -DPCXVIEW_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(FUZZ) -j$(JOBS)
	@mkdir -p $(FUZZ)/seeds $(FUZZ)/corpus
	@$(FUZZ)/tests/fuzz/make_seeds $(FUZZ)/seeds

fuzz:
	@./scripts/setup.sh fuzz
	@$(MAKE) --no-print-directory fuzz-build
	$(FUZZER) -max_total_time=$(FUZZ_SECONDS) -max_len=70000 -print_final_stats=1 \
	  -artifact_prefix=$(FUZZ)/ $(FUZZ)/corpus $(FUZZ)/seeds tests/fuzz/regressions
