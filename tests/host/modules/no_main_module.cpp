// A shared object that is not a provider module: it has no DUV_Main.
extern "C" __attribute__((visibility("default"))) int not_a_provider(int x) {
    return x + 1;
}
