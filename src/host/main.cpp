#include <cstdio>

int main(int argc, char** argv) {
    std::puts("zantrix " ZANTRIX_VERSION);
    return 0;
}
