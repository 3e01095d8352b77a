// main() of the benchmark programs that need no set-up of their own.
#include "bench/support/figures.h"

int main(int argc, char** argv) { return orvik::bench::Main(argc, argv); }
