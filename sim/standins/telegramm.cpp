// Stand-in for the report program: records how it was started. Each run
// appends one line to telegramm-args.txt in its own directory, with its
// arguments separated by single spaces, and exits 0.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::string ownDirectory(const char *argv0)
{
    std::string path;
    if (argv0 && std::strchr(argv0, '/')) {
        path = argv0;
    } else {
        char buf[4096];
        ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n > 0)
            path.assign(buf, static_cast<size_t>(n));
    }
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

int main(int argc, char **argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        // A line end inside an argument would split the record.
        for (const char *c = argv[i]; *c; ++c)
            line += (*c == '\n' || *c == '\r') ? ' ' : *c;
    }
    line += '\n';
    std::string file = ownDirectory(argc > 0 ? argv[0] : nullptr) + "/telegramm-args.txt";
    FILE *f = std::fopen(file.c_str(), "a");
    if (!f) {
        std::fprintf(stderr, "telegramm: cannot open %s: %s\n", file.c_str(), std::strerror(errno));
        return 1;
    }
    bool written = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    if (std::fclose(f) != 0 || !written) {
        std::fprintf(stderr, "telegramm: cannot write %s\n", file.c_str());
        return 1;
    }
    return 0;
}
