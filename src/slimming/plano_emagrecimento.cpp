/*
 * Sorts chosen mail files by the year and month their path carries, and separately counts what a
 * cut-off date would remove from one file. Planning compares months only; a file whose path cannot
 * settle the matter is left for the count by message date. The plan's list of folders to empty is
 * not filled here. The first failure ends either job with the file's path and the reason, so
 * partial results are not returned.
 */
#include "slimming/plano_emagrecimento.h"

#include "mailstore/mbox_index.h"
#include "mailstore/mbox_stream.h"
#include "platform/file_copier.h"
#include "platform/file_ops.h"
#include "platform/nomes_nativos.h"
#include "slimming/datas_emagrecimento.h"

#include <QDir>
#include <QFileInfo>

namespace slimming {

namespace {
// The whole trimmed text must be a number: "03 " gives 3, while "03b" and an empty text give none,
// which keeps a failed parse apart from a real zero.
std::optional<int> inteiro(const QString &t) {
    bool ok = false;
    const int v = t.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

QString texto_ilegivel(const QString &caminho, const std::optional<QString> &motivo) {
    return platform::nome_para_exibir(QDir::toNativeSeparators(caminho)) + QStringLiteral(": couldn't be read -- ") +
           motivo.value_or(QStringLiteral("unknown reason"));
}
} // namespace

// Works from the end of the path, so the depth of the profile folder does not matter. For
// "Received messages.sbd/Home.sbd/2023.sbd/03 - March" the folder name loses its last four
// characters to give 2023, the text before the dash gives 3, and the result is {2023, 3}.
std::optional<std::pair<int, int>> ano_mes_organizado(const QString &caminho) {
    const QStringList partes = QDir::cleanPath(QDir::fromNativeSeparators(caminho)).split(u'/', Qt::SkipEmptyParts);
    const qsizetype n = partes.size();
    if (n < 4)
        return std::nullopt;
    const QString &categoria = partes[n - 4];
    if (categoria != QStringLiteral("Received messages.sbd") && categoria != QStringLiteral("Sent messages.sbd"))
        return std::nullopt;
    if (!partes[n - 3].endsWith(QStringLiteral(".sbd")) || !partes[n - 2].endsWith(QStringLiteral(".sbd")))
        return std::nullopt;
    const std::optional<int> ano = inteiro(partes[n - 2].chopped(4));
    const QString &ultimo = partes[n - 1];
    const qsizetype traco = ultimo.indexOf(QStringLiteral(" - "));
    // A name without " - " is parsed whole, so a file called just "03" is month 3 too.
    const std::optional<int> mes = inteiro(traco >= 0 ? ultimo.left(traco) : ultimo);
    if (!ano || !mes)
        return std::nullopt;
    return std::pair{*ano, *mes};
}

Resultado<PlanoEmagrecimento> montar_plano_emagrecimento(const QStringList &arquivos_selecionados,
                                                         const QDateTime &data_corte,
                                                         const AcompanhamentoPlano &acomp) {
    using R = Resultado<PlanoEmagrecimento>;
    PlanoEmagrecimento plano;
    // Pairs compare by year, then month. A cut-off of 15 March 2024 gives {2024, 3}: {2023, 12} is
    // smaller and goes whole, {2024, 4} is larger and is left out, and {2024, 3} itself needs the
    // message-by-message pass.
    const std::pair<int, int> corte{data_corte.date().year(), data_corte.date().month()};
    const int n_sel = int(arquivos_selecionados.size());
    for (int i = 0; i < n_sel; ++i) {
        const QString &caminho = arquivos_selecionados[i];
        if (!mailstore::parece_mbox(caminho)) {
            // Not mail (empty, or no "From " at its start) is passed over; a file that cannot be
            // read is no such answer, and stops the plan with its name.
            QFile f(caminho);
            QString motivo;
            // A path with nothing at it is passed over as well; the opening is tried only when an
            // entry exists.
            if (platform::tipo_entrada(caminho) != platform::TipoEntrada::Nada &&
                !platform::abrir_arquivo_regular(f, {}, &motivo))
                return R::falha(texto_ilegivel(caminho, motivo));
            continue;
        }
        if (acomp.etapa)
            acomp.etapa(QStringLiteral("Building the cleanup plan — folder %1 of %2").arg(i + 1).arg(n_sel),
                        acomp.nome_arquivo ? acomp.nome_arquivo(caminho)
                                           : platform::nome_para_exibir(QFileInfo(caminho).fileName()),
                        double(i) / std::max(n_sel, 1) * 100.0,
                        QStringLiteral("I'm only reading. Nothing is being deleted in this step."));
        const std::optional<std::pair<int, int>> ano_mes = ano_mes_organizado(caminho);
        if (ano_mes && *ano_mes < corte) {
            std::optional<QString> erro;
            const qsizetype qtd = mailstore::contar_mensagens_mbox(caminho, {}, acomp.bomba, &erro);
            if (erro)
                return R::falha(texto_ilegivel(caminho, erro));
            const platform::EstadoArquivo e = platform::estado_arquivo(caminho);
            plano.apagar_inteiro.append({caminho, qint64(qtd), e.existe ? e.tamanho : 0});
        } else if (ano_mes && *ano_mes > corte) {
            continue;
        } else {
            // Takes the cut-off's own month and also every mail file outside the organised
            // folders, whose path gives no date to compare.
            plano.processar_fronteira.append({caminho});
        }
    }
    return R::sucesso(plano);
}

Resultado<PreviaFronteira>
calcular_seria_apagado_fronteira(const QString &caminho_arquivo, const QDateTime &data_corte,
                                 const mailstore::BombaEventos &bomba,
                                 const std::function<void(qint64, qint64, qint64)> &detalhe) {
    using R = Resultado<PreviaFronteira>;
    PreviaFronteira p;
    const platform::EstadoArquivo e = platform::estado_arquivo(caminho_arquivo);
    if (!e.existe || !e.eh_arquivo)
        return R::falha(texto_ilegivel(caminho_arquivo, e.existe ? QStringLiteral("It is not a regular file.")
                                                                 : QStringLiteral("The file does not exist.")));
    const qint64 tamanho = std::max<qint64>(e.tamanho, 1);
    try {
        mailstore::SequenciaPorFaixa seq(caminho_arquivo, bomba);
        mailstore::MensagemPorFaixa m;
        while (seq.proxima(m)) {
            const std::optional<QDateTime> dt = obter_data_mensagem(m.cabecalho);
            if (!dt || *dt >= data_corte) {
                ++p.manter;
            } else {
                ++p.apagar;
                // Adds the message's byte span: one running from 1000 to 4500 adds 3500.
                p.tamanho_apagar += m.fim - m.inicio;
            }
            if (detalhe)
                detalhe(p.apagar + p.manter, m.inicio, tamanho);
            if (bomba)
                bomba();
        }
        // An index error can also end the loop, so it is tested before the counts go out;
        // otherwise a partial count would pass for a full one.
        if (seq.erro_indice())
            return R::falha(texto_ilegivel(caminho_arquivo, seq.erro_indice()));
    } catch (const std::exception &ex) {
        return R::falha(texto_ilegivel(caminho_arquivo, QString::fromUtf8(ex.what())));
    }
    return R::sucesso(p);
}

} // namespace slimming
