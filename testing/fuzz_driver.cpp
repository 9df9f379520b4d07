// Stand-alone driver for fuzz targets when libFuzzer is not available: feeds
// every file of the given folders (or the given files) to the target once.
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static int runFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Copy into an exact-size heap block so sanitizers see over-reads.
    std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    uint8_t* block = new uint8_t[exact.size() ? exact.size() : 1];
    std::copy(exact.begin(), exact.end(), block);
    LLVMFuzzerTestOneInput(block, exact.size());
    delete[] block;
    return 1;
}

static int runPath(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
    {
        fprintf(stderr, "fuzz driver: cannot read %s\n", path.c_str());
        return -1;
    }
    if (!S_ISDIR(st.st_mode))
        return runFile(path);
    int n = 0;
    if (DIR* d = opendir(path.c_str()))
    {
        while (dirent* e = readdir(d))
        {
            std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            int r = runPath(path + "/" + name);
            if (r < 0)
                return r;
            n += r;
        }
        closedir(d);
    }
    return n;
}

int main(int argc, char** argv)
{
    int total = 0;
    // The empty input, at an address as libFuzzer gives it (never null).
    const uint8_t none = 0;
    LLVMFuzzerTestOneInput(&none, 0);
    for (int i = 1; i < argc; ++i)
    {
        int r = runPath(argv[i]);
        if (r < 0)
            return 1;
        total += r;
    }
    printf("fuzz driver: %d inputs ran clean\n", total);
    return 0;
}
