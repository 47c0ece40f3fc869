#include <cstdio>

// The desktop window is not built yet; until it is, the program says so rather than pretending.
int main() {
    std::puts("Quarrow: the exact-value core is built and tested (JSON record forms, SHA-256 hashing,\n"
              "exact decimals, calendar and timestamps, Unicode tables). The desktop window and the\n"
              "audit workflow are not built yet: there is nothing to open.");
    return 0;
}
