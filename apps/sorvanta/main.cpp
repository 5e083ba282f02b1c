// sorvanta: the windowed editor. Everything it does lives in the app library.

#include "app/app_main.hpp"

int main(int argc, char **argv) { return app::main(argc, argv); }
