// Runs a fuzz target once over every file of the folders (or files) it is given, as the
// fuzzer would replay a corpus. Used where the program is not built as a fuzzer.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho);

int main(int argc, char **argv) {
    int executados = 0;
    for (int i = 1; i < argc; ++i) {
        std::vector<std::filesystem::path> arquivos;
        if (std::filesystem::is_directory(argv[i])) {
            for (const auto &e : std::filesystem::directory_iterator(argv[i]))
                if (e.is_regular_file())
                    arquivos.push_back(e.path());
        } else {
            arquivos.emplace_back(argv[i]);
        }
        for (const auto &caminho : arquivos) {
            std::ifstream f(caminho, std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
            ++executados;
        }
    }
    // Also the empty input, which every target must take.
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(""), 0);
    std::printf("%d seed(s) run\n", executados);
    return executados > 0 ? 0 : 1;
}
