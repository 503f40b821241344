#include "cli/program.h"

int main(int argc, char** argv) {
    return brevora::cli::run_program(argc, argv);
}
