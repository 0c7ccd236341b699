// The corvane executable.
#include "generation.h"

int main(int argc, char **argv) { return ServerMain(argc, argv); }
