/*
 * Hands the whole run, exit code included, to executar_programa().
 */
#include "app/ui/inicio.h"

int main(int argc, char **argv) {
    return executar_programa(argc, argv);
}
