// The program's entry.

#include "app/program.h"

int main(int argc, char** argv)
{
    return ruvo::run_program(argc, argv);
}
