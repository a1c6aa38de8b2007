// The tarmacker program.
#include "converter/tarmacker.h"

int main(int argc, char** argv) {
    return TarmackerMain(argc, argv);
}
