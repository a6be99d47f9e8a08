// The launcher. For now it starts and says what it is.
#include <cstdio>

int main() {
    fprintf(stderr, "The Marrowgate Vavodoiled: launcher not built yet\n");
    return 0;
}
