# lumatrellis — the two commands a fresh machine needs:
#   make run    installs what is missing, builds the host, `trell`, the plugin and the page, starts it
#   make test   installs what is missing, builds, runs every test (sanitizer builds included)
SHELL := /bin/bash
JOBS ?= $(shell nproc)

.PHONY: all deps page build build-asan build-tsan run test test-page test-default test-asan test-tsan bench clean

all: build

deps:
	@scripts/install-deps.sh

# The page is built again only when its sources, its build configuration or its lock file changed:
# page/dist/.vite/manifest.json, which every page build writes, is the stamp.
PAGE_DIST := page/dist/.vite/manifest.json
PAGE_INPUTS := $(wildcard page/index.html page/package.json page/package-lock.json page/.npmrc \
                 page/tsconfig.json page/vite.config.ts) $(shell find page/src 2>/dev/null)

page: $(PAGE_DIST)

$(PAGE_DIST): $(PAGE_INPUTS) | deps
	cd page && npm run --silent build

build: page
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

build-asan: page
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)

build-tsan: page
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS)

# Builds only what runs: the host, `trell` and the staged plugin (not the tests or benchmarks).
run: page
	@[ -f build/default/build.ninja ] || cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS) --target lumatrellis
	./build/default/lumatrellis

test-page: page
	@if [ -f page/package.json ]; then cd page && npm test; fi

# Desktop tests each run a display server, a window manager and WebKit's processes: a few at a time
# keeps them from starving each other.
DESKTOP_JOBS ?= 3

test-default: build
	ctest --preset default -j $(JOBS) -LE desktop
	ctest --preset default -j $(DESKTOP_JOBS) -L desktop

# Desktop tests (a real WebKit under Xvfb) run in the normal build only.
test-asan: build-asan
	ctest --preset asan -j $(JOBS) -LE desktop

test-tsan: build-tsan
	TSAN_OPTIONS=halt_on_error=1 ctest --preset tsan -j $(JOBS) -L 'unit|tsan' -LE desktop

test: test-page test-default test-asan test-tsan

bench: build
	@for b in bench/*.sh; do [ -x "$$b" ] && "$$b"; done; true

clean:
	rm -rf build page/dist
