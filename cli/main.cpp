/*
 * Passes the command line to runTool and exits with its status.
 */
#include "Tool.h"

int main(int argc, char** argv) { return cli::runTool(argc, argv); }
