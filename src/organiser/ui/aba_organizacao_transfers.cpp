// The organiser's transfers as members of the organisation widget.
#include "organiser/ui/aba_organizacao.h"

#include "organiser/pastas_destino.h"

void AbaOrganizacao::executar_processo_transferencia(const QString& modo, bool manter_48h) {
    Q_UNUSED(modo);
    Q_UNUSED(manter_48h);
}

void AbaOrganizacao::executar_processo_transferencia_manual(const QString& caminho_arquivo,
                                                            const QList<PassadaTransferencia>& mapeamento_contas,
                                                            const QString& modo, bool manter_48h) {
    Q_UNUSED(caminho_arquivo);
    Q_UNUSED(mapeamento_contas);
    Q_UNUSED(modo);
    Q_UNUSED(manter_48h);
}

ResultadoDeteccao AbaOrganizacao::detectar_categoria_e_conta_por_cabecalho(const QString& caminho_origem,
                                                                           const QList<ContaReal>& contas_reais,
                                                                           bool permitir_eventos) {
    Q_UNUSED(caminho_origem);
    Q_UNUSED(contas_reais);
    Q_UNUSED(permitir_eventos);
    ultimo_diagnostico_deteccao = DiagnosticoDeteccao();
    return {};
}

QStringList AbaOrganizacao::verificar_estrutura_ja_existe(const QString& caminho_local_folders,
                                                          const QStringList& contas_pop3) {
    return contas_sem_estrutura(caminho_local_folders, contas_pop3);
}

Resultado<QString> AbaOrganizacao::garantir_pasta_destino(const QString& caminho_local_folders,
                                                          const QString& categoria, const QString& nome_conta,
                                                          int ano, const QString& mes_nome) {
    return ::garantir_pasta_destino(caminho_local_folders, categoria, nome_conta, ano, mes_nome);
}

Resultado<QString> AbaOrganizacao::garantir_pasta_nao_identificados(const QString& caminho_local_folders) {
    return ::garantir_pasta_nao_identificados(caminho_local_folders);
}
