#include "mailstore/liquidacao_registro.h"

#include "mailstore/trava_perfil.h"
#include "mailstore/vault.h"
#include "platform/file_ops.h"
#include "platform/nomes_nativos.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString texto(const JsonOrdenado &v) {
    return v.is_string() ? texto_json(v) : QString();
}

std::optional<qint64> inteiro(const JsonOrdenado &v) {
    if (v.is_number_unsigned())
        return qint64(v.get<std::uint64_t>());
    if (v.is_number_integer())
        return v.get<qint64>();
    return std::nullopt;
}

bool pendente(const JsonOrdenado &det) {
    const JsonOrdenado p = membro_json(det, "pendente");
    return p.is_boolean() && p.get<bool>();
}

// What a pending line is about: the file its step makes, and for a removal the file it replaces and its copy.
struct LinhaPendente {
    QString execucao;
    qint64 parte = 0;
    bool remocao = false;
    QString alvo;
    std::optional<MarcaArquivo> novo, antigo;
    QString copia;
};

std::optional<LinhaPendente> linha_pendente(const EntradaRegistroAcoes &e) {
    const JsonOrdenado det = e.detalhes();
    if (!pendente(det))
        return std::nullopt;
    LinhaPendente l;
    l.execucao = texto(membro_json(det, "execucao"));
    l.parte = inteiro(membro_json(det, "parte")).value_or(0);
    if (l.execucao.isEmpty())
        return std::nullopt;
    if (e.tipo() == QLatin1StringView(TIPO_REMOCAO_DUPLICATAS)) {
        const JsonOrdenado arquivos = membro_json(det, "arquivos");
        if (!arquivos.is_array() || arquivos.empty())
            return std::nullopt;
        const JsonOrdenado item = arquivos.at(0);
        l.remocao = true;
        l.alvo = texto(membro_json(item, "file"));
        l.novo = ler_marca(membro_json(item, "novo"));
        l.antigo = ler_marca(membro_json(item, "antigo"));
        l.copia = texto(membro_json(item, "copia"));
    } else if (e.tipo() == QLatin1StringView(TIPO_RESTAURACAO)) {
        l.alvo = texto(membro_json(det, "destino"));
        l.novo = ler_marca(membro_json(det, "novo"));
    } else {
        return std::nullopt;
    }
    if (l.alvo.isEmpty())
        return std::nullopt;
    return l;
}

QString nome_curto(const QString &caminho) {
    return platform::nome_para_exibir(QDir::toNativeSeparators(caminho));
}

} // namespace

JsonOrdenado marca_json(const MarcaArquivo &m) {
    JsonOrdenado j = JsonOrdenado::object();
    j["dispositivo"] = m.identidade.dispositivo;
    j["inode"] = m.identidade.numero;
    j["tamanho"] = m.tamanho;
    return j;
}

std::optional<MarcaArquivo> ler_marca(const JsonOrdenado &j) {
    const JsonOrdenado d = membro_json(j, "dispositivo"), n = membro_json(j, "inode"), t = membro_json(j, "tamanho");
    if (!d.is_number_unsigned() && !d.is_number_integer())
        return std::nullopt;
    if (!n.is_number_unsigned() && !n.is_number_integer())
        return std::nullopt;
    const std::optional<qint64> tamanho = inteiro(t);
    if (!tamanho)
        return std::nullopt;
    MarcaArquivo m;
    m.identidade.dispositivo = d.get<std::uint64_t>();
    m.identidade.numero = n.get<std::uint64_t>();
    m.tamanho = *tamanho;
    return m;
}

std::optional<MarcaArquivo> marca_de(const QString &caminho) {
    const std::optional<platform::IdentidadeArquivo> id = platform::identidade_arquivo(caminho);
    const platform::EstadoArquivo e = platform::estado_arquivo(caminho);
    if (!id || !e.eh_arquivo)
        return std::nullopt;
    return MarcaArquivo{*id, e.tamanho};
}

bool eh_o_arquivo_marcado(const QString &caminho, const MarcaArquivo &m) {
    const std::optional<MarcaArquivo> agora = marca_de(caminho);
    return agora && agora->identidade == m.identidade && agora->tamanho >= m.tamanho;
}

QString chave_liquidacao(const QString &execucao, qint64 parte) {
    return execucao + u'#' + QString::number(parte);
}

QString registrar_liquidacao(const QString &execucao, qint64 parte, bool confirmada) {
    JsonOrdenado det = JsonOrdenado::object();
    det["execucao"] = json_texto(execucao);
    det["parte"] = parte;
    det["estado"] = confirmada ? "confirmada" : "retirada";
    return registrar_acao_recuperacao_confirmada(
        QDateTime::currentDateTime(), QString::fromLatin1(TIPO_LIQUIDACAO),
        confirmada ? QStringLiteral("Step confirmed") : QStringLiteral("Step withdrawn"), det);
}

Liquidacoes liquidacoes_em(const QList<EntradaRegistroAcoes> &entradas) {
    Liquidacoes r;
    for (const EntradaRegistroAcoes &e : entradas) {
        if (e.tipo() != QLatin1StringView(TIPO_LIQUIDACAO))
            continue;
        const JsonOrdenado det = e.detalhes();
        const QString execucao = texto(membro_json(det, "execucao"));
        const std::optional<qint64> parte = inteiro(membro_json(det, "parte"));
        const QString estado = texto(membro_json(det, "estado"));
        if (execucao.isEmpty() || !parte)
            continue;
        const QString chave = chave_liquidacao(execucao, *parte);
        // Withdrawn wins: a line is counted only when nothing ever said it did not happen.
        const bool confirmada = estado == QLatin1StringView("confirmada");
        r.insert(chave, r.value(chave, true) && confirmada);
    }
    return r;
}

bool entrada_pendente(const EntradaRegistroAcoes &entrada, const Liquidacoes &liquidacoes) {
    const JsonOrdenado det = entrada.detalhes();
    if (!pendente(det))
        return false;
    return !liquidacoes.contains(
        chave_liquidacao(texto(membro_json(det, "execucao")), inteiro(membro_json(det, "parte")).value_or(0)));
}

bool entrada_vale(const EntradaRegistroAcoes &entrada, const Liquidacoes &liquidacoes) {
    if (entrada.tipo() == QLatin1StringView(TIPO_LIQUIDACAO))
        return false;
    const JsonOrdenado det = entrada.detalhes();
    if (!pendente(det))
        return true;
    return liquidacoes.value(
        chave_liquidacao(texto(membro_json(det, "execucao")), inteiro(membro_json(det, "parte")).value_or(0)), false);
}

QStringList perfis_com_registros_pendentes() {
    QStringList perfis;
    const QList<EntradaRegistroAcoes> todas = carregar_registro_acoes(QDate(1, 1, 1), QDate(9999, 12, 31));
    const Liquidacoes liq = liquidacoes_em(todas);
    for (const EntradaRegistroAcoes &e : todas) {
        if (!entrada_pendente(e, liq))
            continue;
        if (const std::optional<LinhaPendente> l = linha_pendente(e)) {
            const QString p = mailstore::raiz_perfil_de(l->alvo);
            if (!perfis.contains(p))
                perfis << p;
        }
    }
    return perfis;
}

QStringList liquidar_registros_pendentes(const QString &perfil) {
    QStringList linhas;
    try {
        const QList<EntradaRegistroAcoes> todas = carregar_registro_acoes(QDate(1, 1, 1), QDate(9999, 12, 31));
        Liquidacoes liq = liquidacoes_em(todas);
        for (const EntradaRegistroAcoes &e : todas) {
            if (!entrada_pendente(e, liq))
                continue;
            const std::optional<LinhaPendente> l = linha_pendente(e);
            // Only this profile's lines: another profile's run may be alive between its line and its step.
            if (!l || mailstore::raiz_perfil_de(l->alvo) != perfil)
                continue;
            const bool feito = l->novo && eh_o_arquivo_marcado(l->alvo, *l->novo);
            const bool intacto = l->remocao && l->antigo && eh_o_arquivo_marcado(l->alvo, *l->antigo);
            if (const QString erro = registrar_liquidacao(l->execucao, l->parte, feito); !erro.isEmpty()) {
                linhas << QStringLiteral(
                              "⚠️ The journal line of an interrupted step on %1 could not be settled: %2")
                              .arg(nome_curto(l->alvo), erro);
                continue;
            }
            liq.insert(chave_liquidacao(l->execucao, l->parte), feito);
            if (!l->remocao) {
                linhas << (feito ? QStringLiteral("🧾 An interrupted restore had already created %1: its journal "
                                                  "line is confirmed.")
                                 : QStringLiteral("🧾 An interrupted restore did not create %1: its journal line "
                                                  "was withdrawn."))
                              .arg(nome_curto(l->alvo));
                continue;
            }
            if (feito) {
                linhas << QStringLiteral("🧾 An interrupted duplicate removal had already rewritten %1: its journal "
                                         "line is confirmed.")
                              .arg(nome_curto(l->alvo));
                continue;
            }
            // Not removed: the copy holds mail that is still in the file, and a restore would double it.
            const Resultado<QString> copia =
                l->copia.isEmpty() ? Resultado<QString>::falha(QString()) : copia_do_cofre_utilizavel(l->copia);
            if (intacto && copia) {
                platform::anunciar_passo_escrita(platform::PassoEscrita::Remocao, copia.valor);
                QFile::remove(copia.valor);
            }
            if (intacto)
                linhas << QStringLiteral("🧾 An interrupted duplicate removal did not rewrite %1: its journal line "
                                         "was withdrawn and its safety copy removed (the messages are still in the "
                                         "file).")
                              .arg(nome_curto(l->alvo));
            else
                linhas << QStringLiteral("🧾 An interrupted duplicate removal left %1 changed by something else: its "
                                         "journal line was withdrawn, and its safety copy stays in the vault: %2")
                              .arg(nome_curto(l->alvo), nome_curto(l->copia));
        }
    } catch (...) {
        // What was settled stays settled; the rest waits for the next lock.
    }
    return linhas;
}

QStringList liquidar_registros_no_inicio() {
    QStringList linhas;
    for (const QString &perfil : perfis_com_registros_pendentes()) {
        const mailstore::ResultadoTravaPerfil t =
            mailstore::tomar_trava_perfil(perfil, QStringLiteral("check of interrupted steps"));
        if (t)
            linhas += t.reparos;
    }
    return linhas;
}
