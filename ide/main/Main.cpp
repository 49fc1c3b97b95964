// Kestrin Development Studio.
#include "Application.h"

int main(int argc, char** argv) { return RunKestrin(argc, argv); }
