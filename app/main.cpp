// tovra: the desktop program.
#include "app/shell.h"

int main(int argc, char** argv) { return tovra::run(argc, argv); }
