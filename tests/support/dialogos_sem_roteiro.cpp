// Linked into every window test program (see tests/CMakeLists.txt): a dialog that
// no script answers fails the running test at once and is answered as Esc.
#include "support/dialogos_sem_roteiro.h"

#include <QtTest>

namespace testsupport {

bool recusar_dialogo_sem_roteiro(const dialogos::Pedido &p) {
    const QByteArray motivo = QStringLiteral("a dialog opened that no test script answers: \"%1\" %2")
                                  .arg(p.titulo, p.texto.left(200))
                                  .toUtf8();
    if (QTest::currentTestFunction())
        QTest::qFail(motivo.constData(), __FILE__, __LINE__);
    else
        qWarning("%s", motivo.constData());
    return true;
}

} // namespace testsupport

namespace {
struct RecusaNoInicio {
    RecusaNoInicio() { dialogos::set_gancho_sem_roteiro_para_testes(&testsupport::recusar_dialogo_sem_roteiro); }
} recusa_no_inicio;
} // namespace
