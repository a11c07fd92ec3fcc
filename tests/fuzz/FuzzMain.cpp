// The libFuzzer entry of one target, named when the fuzzer is built.
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzTargets.h"

namespace {

quillon::fuzz::Target chosen() {
    for (const quillon::fuzz::Target& target : quillon::fuzz::targets())
        if (target.name == QUILLON_FUZZ_TARGET) return target;
    std::fprintf(stderr, "no fuzz target named %s\n", QUILLON_FUZZ_TARGET);
    std::abort();
}

const quillon::fuzz::Target target = chosen();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    target.run(quillon::fuzz::Input(data, size));
    return 0;
}
