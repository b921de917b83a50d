# Two entry points: `make run` and `make test`. Both install what is missing,
# configure once and build incrementally.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build program run test bench fuzz clean

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The window needs the program alone, not the tests (most of a whole build).
program: configure
	cmake --build $(BUILD) -j $(JOBS) --target tivore-tool

run: program
	./$(BUILD)/tivore-tool

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Fuzzers (clang, libFuzzer): each target runs FUZZ_SECONDS on a copy of its seeds. Every
# target runs whatever the others found; the summary names each, and the rule fails when any did.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
# clang alone is not enough: libFuzzer and the sanitizers' runtime come in libclang-rt-dev, which
# Debian's clang only recommends.
fuzz: deps
	@command -v clang++ >/dev/null || \
		{ echo "make fuzz needs clang and its fuzzer runtime (apt-get install clang libclang-rt-dev)"; exit 1; }
	@d=$$(mktemp -d) && printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }\n' \
		> $$d/sonda.cpp && clang++ -fsanitize=fuzzer,address,undefined $$d/sonda.cpp -o $$d/sonda 2>/dev/null; \
		r=$$?; rm -rf $$d; [ $$r -eq 0 ] || \
		{ echo "make fuzz needs clang's fuzzer and sanitizer runtime (apt-get install libclang-rt-dev)"; exit 1; }
	[ -f $(FUZZ_BUILD)/build.ninja ] || CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIVORE_FUZZ=ON
	@# A target that does not build is reported below as failed; the others still run.
	@# (An old binary of a target that no longer builds must not run in its place.)
	-find $(FUZZ_BUILD)/fuzz -maxdepth 1 -type f -name 'fuzz_*' -delete 2>/dev/null
	-cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $$(ls fuzz/fuzz_*.cpp | xargs -n1 basename | sed 's/\.cpp$$//') -- -k 0
	@falhas=""; resumo=""; \
	for f in fuzz/fuzz_*.cpp; do t=$$(basename $$f .cpp); n=$${t#fuzz_}; \
		mkdir -p $(FUZZ_BUILD)/corpus/$$n $(FUZZ_BUILD)/achados/$$n; \
		cp -n fuzz/sementes/$$n/* $(FUZZ_BUILD)/corpus/$$n/ 2>/dev/null; \
		echo "== $$t"; \
		if QT_QPA_PLATFORM=offscreen ./$(FUZZ_BUILD)/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) \
			-timeout=10 -rss_limit_mb=4096 -artifact_prefix=$(FUZZ_BUILD)/achados/$$n/ $(FUZZ_BUILD)/corpus/$$n; \
		then resumo="$$resumo\n  ok      $$t"; \
		else resumo="$$resumo\n  FAILED  $$t (input in $(FUZZ_BUILD)/achados/$$n/)"; falhas="$$falhas $$t"; fi; \
	done; \
	printf "== fuzz summary$$resumo\n"; \
	if [ -n "$$falhas" ]; then echo "failed:$$falhas"; exit 1; fi

clean:
	rm -rf $(BUILD)
