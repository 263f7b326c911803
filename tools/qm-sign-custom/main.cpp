// qm-sign-custom: signs a custom-client configuration.
//
//   qm-sign-custom --seed-file SEED [CONFIG.json]   the seed from a file of mode 0600
//   qm-sign-custom CONFIG.json < SEED               the seed from standard input
//
// The seed is 64 hexadecimal digits; it is never taken from an argument. The JSON comes from the
// named file, or from standard input when the seed came from a file. The output is the content of
// "custom.txt": the Base64 signed message and a line break. --public-key prints the seed's public key
// instead (the value of the build setting QUILLMAR_CUSTOM_CLIENT_PUBKEY).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "tools/qm-sign-custom/custom_client_signer.h"

namespace {

int usage() {
    std::cerr << "usage: qm-sign-custom [--public-key] --seed-file SEED [CONFIG.json]\n"
                 "       qm-sign-custom [--public-key] [CONFIG.json] < SEED\n";
    return 2;
}

std::optional<std::string> read_stream(std::istream& in) {
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

// The seed file must be a regular file that only its owner can read.
std::optional<std::string> read_seed_file(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        std::perror(path);
        return std::nullopt;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077) != 0) {
        std::cerr << path << ": the seed file must be a regular file of mode 0600\n";
        close(fd);
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(fd);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const char* seed_file = nullptr;
    const char* config_file = nullptr;
    bool public_key = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seed-file" && i + 1 < argc)
            seed_file = argv[++i];
        else if (arg == "--public-key")
            public_key = true;
        else if (!arg.empty() && arg[0] != '-' && !config_file)
            config_file = argv[i];
        else
            return usage();
    }
    const auto seed_text = seed_file ? read_seed_file(seed_file) : read_stream(std::cin);
    if (!seed_text) return 1;
    const auto seed = quillmar::tools::parse_sign_seed(*seed_text);
    if (!seed) {
        std::cerr << "qm-sign-custom: " << seed.error().text << "\n";
        return 1;
    }
    if (public_key) {
        std::cout << quillmar::tools::sign_public_key(*seed) << "\n";
        return 0;
    }
    if (!seed_file && !config_file) return usage();  // standard input holds the seed already
    std::optional<std::string> message;
    if (config_file) {
        std::ifstream in(config_file, std::ios::binary);
        if (!in) {
            std::perror(config_file);
            return 1;
        }
        message = read_stream(in);
    } else {
        message = read_stream(std::cin);
    }
    if (!message) return 1;
    if (auto checked = quillmar::tools::check_custom_client_message(*message); !checked) {
        std::cerr << "qm-sign-custom: " << checked.error().text << "\n";
        return 1;
    }
    std::cout << quillmar::tools::sign_custom_client(*message, *seed) << "\n";
    return 0;
}
