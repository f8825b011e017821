# make         builds everything into build/ (the program at build/pcxview)
# make run     sets up, builds, and shows the bundled picture
# make test    sets up, builds, and runs every test
# make dos     builds only the DOS program, build/dos/PCXVIEW.COM
# make bench   builds, then runs the decoder benchmark and the whole-process comparison
# make install builds and installs under PREFIX (default /usr/local; DESTDIR is honoured)
# make fuzz    fuzzes the whole program for FUZZ_SECONDS (default 600)
BUILD := build
PREFIX ?= /usr/local

.PHONY: all build setup run test install clean dos bench

all: build

build:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j2

setup:
	@./scripts/setup.sh

run: setup
	@$(MAKE) --no-print-directory build
	cd samples && ../$(BUILD)/pcxview

test: setup
	@$(MAKE) --no-print-directory build
	cd $(BUILD) && ctest --output-on-failure -j2
	@$(MAKE) --no-print-directory sanitized-test fuzz-check

dos:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j2 --target pcxview_com

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

bench: setup
	@$(MAKE) --no-print-directory build
	$(BUILD)/bench/decoder_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
	bench/compare_programs.sh $(BUILD)

clean:
	rm -rf $(BUILD)

# ---- sanitizers and fuzzing ----------------------------------------------------------------
# The same tests once more, program and tests built with AddressSanitizer and UBSan.
ASAN := $(BUILD)/asan
SANITIZE := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer

.PHONY: sanitized-test fuzz-build fuzz fuzz-check

SANITIZED_TESTS := scenario_tests host_tests binary_tests safety_tests binary_safety_tests

sanitized-test:
	@cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPCXVIEW_STATIC=OFF -DCMAKE_CXX_FLAGS="$(SANITIZE)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE)" >/dev/null
	@cmake --build $(ASAN) -j2 --target pcxview $(SANITIZED_TESTS)
	@set -e; for t in $(SANITIZED_TESTS); do \
	  echo "== $$t (address, undefined)"; \
	  ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 $(ASAN)/tests/$$t \
	    --gtest_filter=-*Memcheck* --gtest_brief=1; \
	done

# The fuzzer: clang, its own build. The corpus starts from the fixtures (seeds) and keeps
# what earlier runs found (corpus); every input that once failed is in tests/fuzz/regressions.
FUZZ := $(BUILD)/fuzz
FUZZ_SECONDS ?= 600
FUZZ_CHECK_SECONDS ?= 60
FUZZER = $(FUZZ)/tests/fuzz/viewer_fuzzer

fuzz-build:
	@cmake -S . -B $(FUZZ) -DPCXVIEW_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(FUZZ) -j2
	@mkdir -p $(FUZZ)/seeds $(FUZZ)/corpus
	@$(FUZZ)/tests/fuzz/make_seeds $(FUZZ)/seeds

fuzz: setup fuzz-build
	$(FUZZER) -max_total_time=$(FUZZ_SECONDS) -max_len=70000 -print_final_stats=1 \
	  -artifact_prefix=$(FUZZ)/ $(FUZZ)/corpus $(FUZZ)/seeds tests/fuzz/regressions

# Replays the seeds and the regressions, then fuzzes a short while.
fuzz-check: fuzz-build
	$(FUZZER) -runs=0 $(FUZZ)/seeds tests/fuzz/regressions
	$(FUZZER) -max_total_time=$(FUZZ_CHECK_SECONDS) -max_len=70000 -print_final_stats=1 \
	  -artifact_prefix=$(FUZZ)/ $(FUZZ)/corpus $(FUZZ)/seeds tests/fuzz/regressions
