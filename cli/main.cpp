#include "cli/output/standard_descriptors.h"
#include "cli/program.h"

int main(int argc, char** argv) {
    brevora::cli::open_closed_standard_descriptors();
    return brevora::cli::run_program(argc, argv);
}
