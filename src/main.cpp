#include "shell/run_app.h"

int main() { quarrow::shell::run_app(); }
