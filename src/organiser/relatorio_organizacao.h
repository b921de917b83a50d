#pragma once
// The organisation report: per POP3 account, how many messages still sit in
// its Inbox and Sent files against how many are already in the organised
// Year/Month folders. Reads only. A file that cannot be read is never counted
// as empty: it is listed with its reason, outside every total.
#include "mailstore/mbox_index.h"
#include "profiles/accounts.h"
#include "profiles/mapa_ordenado.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct RelatorioOrganizacao {
    QStringList linhas_recebidos;
    qint64 total_recebidos_origem = 0;
    qint64 total_recebidos_destino = 0;
    qint64 total_enviados_origem = 0;
    qint64 total_enviados_destino = 0;
    QStringList contas_com_leitura_travada;
    QList<mailstore::FalhaLeituraArquivo> arquivos_ilegiveis;

    qint64 total_geral() const {
        return total_recebidos_origem + total_recebidos_destino + total_enviados_origem + total_enviados_destino;
    }
};

// Counts for `contas_pop3` (in order); `mapa_fisico` gives each account's folder
// on disk (no key: none); `em_uso` is the in-use probe of an Inbox file.
RelatorioOrganizacao montar_relatorio_organizacao(const QList<ContaReal> &contas_pop3,
                                                  const MapaOrdenado<QString, QString> &mapa_fisico,
                                                  const QString &caminho_local_folders,
                                                  const std::function<bool(const QString &)> &em_uso);

// The "Email Check" box text for the report of profile `caminho_perfil`.
QString texto_relatorio_organizacao(const RelatorioOrganizacao &r, const QString &caminho_perfil);
