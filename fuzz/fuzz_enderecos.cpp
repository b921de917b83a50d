// Address extraction and classification take any header block: every address found is an
// address part (it holds "@"), the first one is the list's first, and a message counts as
// sent by an account only when its From's own address is the account's, as received only
// through an address of its To or Cc.
#include "falha.h"
#include "mailstore/mbox_headers.h"
#include "organiser/classificacao.h"
#include "profiles/folder_tree.h"

#include <cstdint>

namespace {

const MapaEmailConta &mapa() {
    static const MapaEmailConta m = [] {
        ContaReal eu;
        eu.nome_conta = QStringLiteral("Me");
        eu.tipo = QStringLiteral("pop3");
        eu.emails = {QStringLiteral("me@example.com"), QStringLiteral("Me2@Example.com")};
        ContaReal trabalho;
        trabalho.nome_conta = QStringLiteral("Work");
        trabalho.tipo = QStringLiteral("pop3");
        trabalho.emails = {QStringLiteral("w@work.example")};
        return montar_mapa_email_para_conta({eu, trabalho});
    }();
    return m;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho) {
    const QByteArray cabecalho(reinterpret_cast<const char *>(dados), qsizetype(tamanho));
    const QString from = mailstore::extrair_cabecalho_mensagem(cabecalho, QStringLiteral("From")).value_or(QString());
    const QStringList todos = mailstore::extrair_emails_multiplos(from);
    const std::optional<QString> primeiro = mailstore::extrair_email(from);
    TIVORE_FUZZ_EXIGIR(primeiro.has_value() == !todos.isEmpty());
    if (primeiro)
        TIVORE_FUZZ_EXIGIR(*primeiro == todos.first());
    for (const QString &a : todos)
        TIVORE_FUZZ_EXIGIR(a.contains(u'@') && !a.startsWith(u'@') && !a.endsWith(u'@'));

    const QStringList destinatarios = enderecos_destinatarios(cabecalho);
    for (const QString &a : destinatarios)
        TIVORE_FUZZ_EXIGIR(a.contains(u'@') && a == a.toLower());

    const QList<ChaveCategoriaConta> destinos = classificar_mensagem(cabecalho, mapa());
    for (const ChaveCategoriaConta &d : destinos) {
        if (d.first == CATEGORIA_ENVIADAS) {
            TIVORE_FUZZ_EXIGIR(destinos.size() == 1);
            TIVORE_FUZZ_EXIGIR(primeiro && mapa().value(primeiro->toLower()) == d.second);
        } else {
            TIVORE_FUZZ_EXIGIR(d.first == CATEGORIA_RECEBIDAS);
            bool nomeada = false;
            for (const QString &a : destinatarios)
                nomeada = nomeada || mapa().value(a) == d.second;
            TIVORE_FUZZ_EXIGIR(nomeada);
        }
    }
    return 0;
}
