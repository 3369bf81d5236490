// Entry point of the quarvel executable.
#include "core/app/startup.h"

int main(int argc, char** argv) { return quarvel::RunQuarvel(argc, argv); }
