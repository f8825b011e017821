# make         builds everything into build/ (the program at build/pcxview)
# make run     sets up, builds, and shows the bundled picture
# make test    sets up, builds, and runs every test
BUILD := build

.PHONY: all build setup run test clean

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

clean:
	rm -rf $(BUILD)
