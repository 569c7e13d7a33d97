#include <cstdio>

int main()
{
    std::fputs("Ruvo Document Converter: the window shell is not built yet.\n", stderr);
    return 1;
}
