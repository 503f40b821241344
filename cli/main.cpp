#include "cli/program.h"
#include "cli/standard_descriptors.h"

int main(int argc, char** argv) {
    brevora::cli::open_closed_standard_descriptors();
    return brevora::cli::run_program(argc, argv);
}
