#include "platform/headless/headless.h"

int main(int argc, char** argv) { return HL_Main(argc, argv); }
