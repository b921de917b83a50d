#pragma once
// Kill points of a table whose rows multiply a run's steps (each kill, then a touch, then the
// next run): the steps a run announces, with their kinds, and a sample of them that keeps every
// step where the disk and the journal can disagree.
#include "support/morte_simulada.h"

#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryFile>

#include <functional>

namespace testsupport {

using PassoVisto = QPair<platform::PassoEscrita, QString>;

// The steps `trabalho` announces when it runs to its end (in a child, as contar_passos runs it), in order.
inline QList<PassoVisto> passos_de(const std::function<int()> &trabalho) {
    QTemporaryFile registro;
    if (!registro.open())
        return {};
    const QString caminho = registro.fileName();
    (void)contar_passos(trabalho, [caminho](platform::PassoEscrita passo, const QString &arquivo) {
        QFile f(caminho);
        if (f.open(QIODevice::Append))
            f.write(QByteArray::number(int(passo)) + '\t' + arquivo.toUtf8() + '\n');
        return true;
    });
    QList<PassoVisto> r;
    for (const QByteArray &linha : registro.readAll().split('\n')) {
        const qsizetype tab = linha.indexOf('\t');
        if (tab > 0)
            r.append({platform::PassoEscrita(linha.left(tab).toInt()), QString::fromUtf8(linha.mid(tab + 1))});
    }
    return r;
}

// 1-based kill points: every journal line, every replace, rename or removal of a file `eh_correio`
// accepts and the step right after it (the kill between a step and its settlement), and the first
// step of each other kind.
inline QList<int> pontos_de_morte(const QList<PassoVisto> &passos,
                                  const std::function<bool(const QString &)> &eh_correio) {
    QList<int> r;
    QList<platform::PassoEscrita> tipos_vistos;
    for (qsizetype i = 0; i < passos.size(); ++i) {
        const auto [passo, arquivo] = passos[i];
        const bool decisivo =
            passo == platform::PassoEscrita::Diario ||
            ((passo == platform::PassoEscrita::Renomeacao || passo == platform::PassoEscrita::Remocao ||
              passo == platform::PassoEscrita::Truncagem) &&
             eh_correio(arquivo));
        const bool depois_de_decisivo = i > 0 && passos[i - 1].first != platform::PassoEscrita::Diario &&
                                        eh_correio(passos[i - 1].second) &&
                                        (passos[i - 1].first == platform::PassoEscrita::Renomeacao ||
                                         passos[i - 1].first == platform::PassoEscrita::Remocao ||
                                         passos[i - 1].first == platform::PassoEscrita::Truncagem);
        if (decisivo || depois_de_decisivo || !tipos_vistos.contains(passo))
            r << int(i + 1);
        if (!tipos_vistos.contains(passo))
            tipos_vistos << passo;
    }
    return r;
}

} // namespace testsupport
