// The mailstore members of AbaOrganizacao: thin wrappers over the engine that
// add the window's event pump and the last-read-error state.
#include "organiser/ui/aba_organizacao.h"
#include "platform/file_copier.h"
#include "platform/file_ops.h"
#include "platform/nomes_nativos.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

namespace {
// Seconds on a clock that starts at the first call and is kept in a function-local static, so the
// first reading is about 1.0 and one ten seconds later about 11.0. Readings are fit only for
// differences within this process, not for time of day.
double relogio_monotonico() {
    static QElapsedTimer t = [] {
        QElapsedTimer x;
        x.start();
        return x;
    }();
    // Offset by one second so that a fresh _ultima_folga_ui of 0.0 is always "long ago".
    return 1.0 + double(t.nsecsElapsed()) / 1e9;
}
} // namespace

QList<QByteArray> AbaOrganizacao::dividir_mensagens_mbox(const QString &caminho_arquivo, qint64 tamanho_bloco) {
    // Cleared before the engine runs, so an exception out of it cannot leave the error of an
    // earlier file in place.
    _ultimo_erro_leitura_mbox.reset();
    mailstore::ListaMensagens r = mailstore::dividir_mensagens_mbox(caminho_arquivo, tamanho_bloco);
    _ultimo_erro_leitura_mbox = r.erro;
    return r.mensagens;
}

std::vector<mailstore::FaixaMensagem>
AbaOrganizacao::indexar_mensagens_mbox(const QString &caminho_arquivo, qint64 tamanho_bloco,
                                       const mailstore::callback_progresso &callback_progresso, bool permitir_eventos,
                                       platform::EstadoArquivo *estado) {
    _ultimo_erro_leitura_mbox.reset();
    // Without permission the pump stays empty. With it, a cancelled cleaning throws
    // LimpezaCancelada from inside the engine call, and then neither the error state nor *estado
    // is set below.
    mailstore::BombaEventos bomba;
    if (permitir_eventos)
        bomba = [this] { _dar_folga_para_interface(); };
    mailstore::IndiceJanela r =
        mailstore::indexar_mensagens_mbox(caminho_arquivo, tamanho_bloco, callback_progresso, bomba);
    _ultimo_erro_leitura_mbox = r.erro;
    // The file state is an optional result, and it is handed over even when r.erro holds an error.
    if (estado)
        *estado = r.estado;
    // r.faixas is a member of a local and not a local itself, so a plain return would copy the
    // whole vector.
    return std::move(r.faixas);
}

mailstore::SequenciaPorFaixa AbaOrganizacao::iterar_mensagens_por_faixa(const QString &caminho_arquivo,
                                                                        bool permitir_eventos) {
    // Both lambdas hold this widget's pointer, so neither may run once the widget is gone. The
    // error state is not cleared here: it keeps its old value until the sequence reports one.
    mailstore::BombaEventos bomba;
    if (permitir_eventos)
        bomba = [this] { _dar_folga_para_interface(); };
    return mailstore::SequenciaPorFaixa(
        caminho_arquivo, bomba, [this](const std::optional<QString> &erro) { _ultimo_erro_leitura_mbox = erro; });
}

qsizetype AbaOrganizacao::contar_mensagens_mbox(const QString &caminho_arquivo, bool permitir_eventos,
                                                const mailstore::callback_progresso &callback_progresso) {
    // An empty path or an absent file counts as zero messages, and leaves the error state as it
    // was.
    if (caminho_arquivo.isEmpty() || !platform::estado_arquivo(caminho_arquivo).existe)
        return 0;
    _ultimo_erro_leitura_mbox.reset();
    mailstore::BombaEventos bomba;
    if (permitir_eventos)
        bomba = [this] { _dar_folga_para_interface(); };
    // Collected in a local and stored after the count, so whatever an event handler wrote to the
    // member during the pump gives way to this count's own result.
    std::optional<QString> erro;
    const qsizetype n = mailstore::contar_mensagens_mbox(caminho_arquivo, callback_progresso, bomba, &erro);
    _ultimo_erro_leitura_mbox = erro;
    return n;
}

qsizetype AbaOrganizacao::contar_mensagens_arvore(const QString &diretorio) {
    return mailstore::contar_mensagens_arvore(diretorio, &_ultimo_erro_leitura_mbox);
}

void AbaOrganizacao::_dar_folga_para_interface(double intervalo) {
    const double agora = relogio_monotonico();
    // Limits how often events run: with an interval of 0.05 and a last pump at 3.00, a call at
    // 3.03 returns and one at 3.06 pumps.
    if (agora - _ultima_folga_ui < intervalo)
        return;
    // Stamped before the events run, so a handler that gets back here within the interval returns
    // at once and does not nest another pump.
    _ultima_folga_ui = agora;
    QCoreApplication::processEvents();
    // Checked after the pump, because the user's click on cancel is delivered by it. The throw
    // leaves through the engine loop that called the pump, so that loop must stand being cut short
    // at any such call.
    if (_limpeza_progresso && _limpeza_progresso->cancelado)
        throw mailstore::LimpezaCancelada{};
}

bool AbaOrganizacao::anexar_faixas_mbox(const QString &caminho_origem,
                                        const std::vector<mailstore::FaixaMensagem> &itens,
                                        const QString &caminho_destino,
                                        const mailstore::callback_progresso &callback_progresso, const QString &rotulo,
                                        const platform::EstadoArquivo *estado_origem) {
    // The pump is passed without a choice here, and only the ok flag comes back: a caller learns
    // that the append failed but not why, and the last-read error is not touched.
    return mailstore::anexar_faixas_mbox(
               caminho_origem, itens, caminho_destino, callback_progresso, rotulo,
               [this] { _dar_folga_para_interface(); }, estado_origem)
        .ok;
}

bool AbaOrganizacao::regravar_origem_sem_faixas(const QString &caminho_origem,
                                                const std::vector<mailstore::FaixaMensagem> &faixas_mantidas,
                                                const platform::EstadoArquivo &estado_indexado,
                                                const mailstore::callback_progresso &callback_progresso,
                                                bool permitir_eventos) {
    mailstore::OpcoesRegravacao op;
    op.progresso = callback_progresso;
    // The two hooks differ: bomba is rate-limited and can throw on a cancel, while
    // processar_eventos runs the events at once and checks nothing. Without permission both stay
    // at their defaults.
    if (permitir_eventos) {
        op.bomba = [this] { _dar_folga_para_interface(); };
        op.processar_eventos = [] { QCoreApplication::processEvents(); };
    }
    return mailstore::regravar_origem_sem_faixas(caminho_origem, faixas_mantidas, estado_indexado, op).ok;
}
