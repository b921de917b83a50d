#include "app/ui/tarvelin_app.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TarvelinApp janela;
    janela.show();
    return app.exec();
}
