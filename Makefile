# make         builds everything into build/ (the program at build/pcxview)
# make run     sets up, builds, and shows the bundled picture
# make test    sets up, builds, and runs every test
# make dos     builds only the DOS program, build/dos/PCXVIEW.COM
# make bench   builds, then runs the decoder benchmark and the whole-process comparison
# make install builds and installs under PREFIX (default /usr/local; DESTDIR is honoured)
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

dos:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j2 --target pcxview_com

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

bench: setup
	@$(MAKE) --no-print-directory build
	$(BUILD)/bench/decoder_bench
	bench/compare_programs.sh $(BUILD)

clean:
	rm -rf $(BUILD)
