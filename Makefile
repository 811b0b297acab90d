# lumatrellis — the two commands a fresh machine needs:
#   make run    installs what is missing, builds the host, `trell`, the plugin and the page, starts it
#   make test   installs what is missing, builds, runs every test (sanitizer builds included)
SHELL := /bin/bash
# No built-in rules: make would otherwise look for ways to make each of the page's sources.
MAKEFLAGS += --no-builtin-rules
.SUFFIXES:
JOBS ?= $(shell nproc)

.PHONY: all deps page build build-asan build-tsan run test test-page test-default test-asan test-tsan bench clean

all: build

# Every file under a folder, found by make itself: a start with nothing to do spawns no process to
# look (a process costs tens of milliseconds on a busy machine).
tree = $(foreach entry,$(wildcard $(1)/*),$(entry) $(call tree,$(entry)))

# Node.js for the page: where the machine's own is older than the page needs, install-deps.sh
# brings the one pinned in scripts/node into its node_modules; first on PATH, it is the node of
# every recipe (and of the tools they start). The folder is there only while that one is in use.
NODE_BIN := $(CURDIR)/scripts/node/node_modules/.bin
export PATH := $(NODE_BIN):$(PATH)

# scripts/install-deps.sh runs again only when what it installs from changed (the package list,
# the page's and scripts/node's lock files, the scripts themselves) or the packages it installed
# are gone; build/deps.stamp records its last complete run. `scripts/install-deps.sh` on its own
# checks everything again.
DEPS_STAMP := build/deps.stamp
DEPS_INPUTS := scripts/install-deps.sh scripts/apt-locks.sh scripts/apt-packages.txt \
               $(wildcard page/package-lock.json scripts/node/select.sh scripts/node/arch.sh \
                          scripts/node/package-lock.json)
DEPS_GONE := $(if $(wildcard page/node_modules/.installed-lock),,deps-missing) \
             $(if $(wildcard scripts/node/.in-use), \
                  $(if $(wildcard scripts/node/node_modules/.installed-lock),,deps-missing))

deps: $(DEPS_STAMP)

$(DEPS_STAMP): $(DEPS_INPUTS) $(DEPS_GONE)
	@scripts/install-deps.sh
	@mkdir -p $(@D) && touch $@

.PHONY: deps-missing

# The page is built again only when its sources, its build configuration or its lock file changed:
# page/dist/.vite/manifest.json, which every page build writes, is the stamp.
PAGE_DIST := page/dist/.vite/manifest.json
PAGE_INPUTS := $(wildcard page/index.html page/package.json page/package-lock.json page/.npmrc \
                 page/tsconfig.json page/vite.config.ts) $(call tree,page/src)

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

# Configured once; after that, ninja itself configures again when a CMake file changed.
build/default/build.ninja: | page
	cmake --preset default >/dev/null

# Builds only what runs: the host, `trell` and the staged plugin (not the tests or benchmarks).
# ninja straight away (the preset's generator) spares the start of a cmake process.
run: page build/default/build.ninja
	ninja -C build/default -j $(JOBS) lumatrellis
	./build/default/lumatrellis

test-page: page
	@if [ -f page/package.json ]; then cd page && npm test; fi

# Desktop tests each run a display server, a window manager and WebKit's processes: a few at a time
# keeps them from starving each other.
DESKTOP_JOBS ?= 3

test-default: build
	ctest --preset default -j $(JOBS) -LE desktop
	ctest --preset default -j $(DESKTOP_JOBS) -L desktop

# Desktop tests (a real WebKit under Xvfb) run in the normal and the AddressSanitizer build; the
# ThreadSanitizer build runs them by hand (README).
test-asan: build-asan
	ctest --preset asan -j $(JOBS) -LE desktop
	ctest --preset asan -j $(DESKTOP_JOBS) -L desktop

test-tsan: build-tsan
	TSAN_OPTIONS=halt_on_error=1 ctest --preset tsan -j $(JOBS) -L 'unit|tsan' -LE desktop

test: test-page test-default test-asan test-tsan

bench: build
	@for b in bench/*.sh; do [ -x "$$b" ] && "$$b"; done; true

clean:
	rm -rf build page/dist
