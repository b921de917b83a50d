/*
 * Turns one journal entry into the texts and the restore flag that describe it to the user.
 * descrever_entrada_recuperacao first builds a base from the members common to entries, then picks
 * by "tipo" one function that overwrites fields of a copy of that base and appends lines to the
 * detail text. The small readers at the top throw EntradaMalformada on a value of the wrong type;
 * one catch then discards the half-filled copy and goes back to the base. Whether a backup still
 * exists is asked of the disk on each call, so the same entry can read differently later.
 */
#include "mailstore/journal_description.h"

#include "mailstore/vault.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

// A stored entry that is not as the writers make it.
struct EntradaMalformada {};

// Absent and stored null both come back as null, so callers need one is_null test. Unlike
// membro_json, a value that is no object throws. The result is a copy and does not depend on `obj`
// staying alive.
JsonOrdenado membro(const JsonOrdenado &obj, const char *chave) {
    if (!obj.is_object())
        throw EntradaMalformada{};
    auto it = obj.find(chave);
    return it == obj.end() ? JsonOrdenado() : *it;
}

// A member stored as null counts as present here, and a value that is no object gives false
// instead of throwing.
bool tem_membro(const JsonOrdenado &obj, const char *chave) {
    return obj.is_object() && obj.contains(chave);
}

// A list member: absent and null count as empty; anything else but a list is malformed.
JsonOrdenado lista(const JsonOrdenado &obj, const char *chave) {
    const JsonOrdenado v = membro(obj, chave);
    if (v.is_null())
        return JsonOrdenado::array();
    if (!v.is_array())
        throw EntradaMalformada{};
    return v;
}

// texto_json alone would let a number 5 through as "5"; this check rejects it.
QString texto_obrigatorio(const JsonOrdenado &v) {
    if (!v.is_string())
        throw EntradaMalformada{};
    return texto_json(v);
}

// A path member: absent or null give empty text; only a text is a path.
QString caminho(const JsonOrdenado &obj, const char *chave) {
    const JsonOrdenado v = membro(obj, chave);
    if (v.is_null())
        return QString();
    return texto_obrigatorio(v);
}

// True for a folder as well as for a file.
bool existe(const QString &p) {
    return !p.isEmpty() && QFileInfo::exists(p);
}

// Null counts as 0 so that a missing count compares as smaller than or equal to a list size. A
// boolean or a text such as "10" is no number and throws.
double numero_para_comparar(const JsonOrdenado &v) {
    if (v.is_null())
        return 0;
    if (!v.is_number())
        throw EntradaMalformada{};
    return v.get<double>();
}

void remocao_duplicatas(const JsonOrdenado &det, DescricaoEntradaRecuperacao &d, QStringList &linhas,
                        const DescreverPasta &descrever_pasta) {
    const JsonOrdenado arquivos = lista(det, "arquivos");
    QStringList sobreviventes;
    // This pass only settles whether a restore is possible; the lines are written in the second
    // pass below. One usable copy is enough: with three files and one copy left, the entry is
    // still restorable.
    for (const JsonOrdenado &item : arquivos) {
        const QString copia = caminho(item, "copia");
        // The restore reads only copies this test lets through: button and restore agree.
        if (copia_do_cofre_utilizavel(copia))
            sobreviventes << copia;
    }
    d.acao = QStringLiteral("🗑️ DELETED duplicate emails");
    d.qtd = texto_json(membro(det, "total"), QStringLiteral(""));
    if (!sobreviventes.isEmpty()) {
        // Names only the folder of the first usable copy; the detail lines give each stored copy
        // path.
        d.onde = QStringLiteral("Copy saved in: ") + QDir::toNativeSeparators(QFileInfo(sobreviventes.front()).path());
        d.voltar = QStringLiteral("✅ YES — select the row and click Restore");
        d.restauravel = true;
    } else {
        d.onde = QStringLiteral("Copy not found");
        d.voltar = QStringLiteral("⚠️ The saved copy is no longer in the deleted-items folder");
    }
    // Restores of this removal that happened (added by juntar_remocoes_por_execucao).
    const JsonOrdenado restauracoes = lista(det, "restaurada");
    if (!restauracoes.empty()) {
        const auto quando_texto = [](const JsonOrdenado &r) {
            const QString q = texto_json(membro(r, "quando"), QStringLiteral(""));
            const std::optional<QDateTime> dt = analisar_quando(q);
            return dt ? dt->toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : q;
        };
        // The last element is taken as the latest restore, so the list must be kept in time order.
        const JsonOrdenado &ultima = restauracoes[restauracoes.size() - 1];
        // Replaces only the text: `restauravel` keeps the value set above, so a removal already
        // restored can still be offered while a copy is usable.
        d.voltar = QStringLiteral("↩️ ALREADY RESTORED on ") + quando_texto(ultima) +
                   QStringLiteral(" into Local Folders / ") + texto_json(membro(ultima, "pasta"), QStringLiteral(""));
        for (const JsonOrdenado &r : restauracoes)
            linhas << QStringLiteral("↩️ Restored on ") + quando_texto(r) +
                          QStringLiteral(" into Local Folders / ") + texto_json(membro(r, "pasta"), QStringLiteral(""));
        linhas << QString();
    }
    for (const JsonOrdenado &item : arquivos) {
        const QString file = caminho(item, "file");
        const QString pasta = descrever_pasta ? descrever_pasta(file) : file;
        const JsonOrdenado qtd = membro(item, "qtd");
        linhas << QStringLiteral("📂 ") + pasta + QStringLiteral(" — ") + texto_json(qtd, QStringLiteral("")) +
                      QStringLiteral(" email(s) deleted");
        // The type is tested before get<bool>, which throws on any other type and would reduce the
        // whole entry to its base description.
        if (const JsonOrdenado incerta = membro(item, "incerta"); incerta.is_boolean() && incerta.get<bool>())
            linhas << QStringLiteral("   ⚠️ Interrupted, and the file changed before it could be checked: this "
                                     "removal may have happened. Its copy is kept, and Restore offers it.");
        const QString copia = caminho(item, "copia");
        if (!copia.isEmpty())
            linhas << QStringLiteral("   Copy: ") + copia;
        const JsonOrdenado mensagens = lista(item, "mensagens");
        for (const JsonOrdenado &m : mensagens)
            linhas << QStringLiteral("   • ") + texto_json(membro(m, "assunto"), QStringLiteral("")) +
                          QStringLiteral("  |  ") + texto_json(membro(m, "de"), QStringLiteral("")) +
                          QStringLiteral("  |  ") + texto_json(membro(m, "data"), QStringLiteral(""));
        // The count may exceed the summaries kept: qtd 10 with 3 messages adds this line, while
        // qtd 3 with 3, or no qtd, does not.
        if (numero_para_comparar(qtd) > double(mensagens.size()))
            linhas << QStringLiteral("   • ... (short list; the stored copy has them all)");
        linhas << QString();
    }
}

void transferencia(const QString &tipo, const JsonOrdenado &det, DescricaoEntradaRecuperacao &d, QStringList &linhas) {
    const JsonOrdenado destinos = lista(det, "destinos");
    // Checked before anything reads the items: operator[] on a const JSON object needs the key to
    // exist, and the reads below rely on that.
    for (const JsonOrdenado &item : destinos)
        if (!tem_membro(item, "destino") || !tem_membro(item, "qtd"))
            throw EntradaMalformada{};
    d.acao = tipo == QLatin1StringView(TIPO_TRANSFERENCIA_MOVER)
                 ? QStringLiteral("📦 MOVED emails (nothing deleted)")
                 : QStringLiteral("📑 COPIED emails (nothing was deleted)");
    d.qtd = texto_json(membro(det, "total"), QStringLiteral(""));
    if (!destinos.empty()) {
        // The first destination must be a text or the entry is malformed; the list further down
        // accepts other values in their JSON form.
        d.onde = texto_obrigatorio(destinos[0]["destino"]);
        // Three destinations show the first name followed by "(+2 destination(s))".
        if (destinos.size() > 1)
            d.onde += QStringLiteral("  (+%1 destination(s))").arg(destinos.size() - 1);
    }
    d.voltar = QStringLiteral("No deletion took place");
    const JsonOrdenado origens = lista(det, "origens");
    if (!origens.empty()) {
        linhas << QStringLiteral("Where they came from:");
        for (const JsonOrdenado &o : origens)
            linhas << QStringLiteral("   • ") + texto_json(o, QStringLiteral(""));
        linhas << QString();
    }
    linhas << QStringLiteral("Where they went:");
    for (const JsonOrdenado &item : destinos)
        linhas << QStringLiteral("   • ") + texto_json(item["destino"], QStringLiteral("")) + QStringLiteral(": ") +
                      texto_json(item["qtd"], QStringLiteral("")) + QStringLiteral(" email(s)");
}

void emagrecimento(const JsonOrdenado &det, DescricaoEntradaRecuperacao &d, QStringList &linhas) {
    const QString backup = caminho(det, "backup");
    d.acao = QStringLiteral("🧹 DELETED old emails from the active profile");
    d.qtd = texto_json(membro(det, "apagadas"), QStringLiteral(""));
    d.onde = backup.isEmpty() ? QStringLiteral("—") : QStringLiteral("Backup: ") + backup;
    // An empty path also ends in the "not found" text. `restauravel` stays false in either case,
    // as the user is only pointed to the folder.
    d.voltar = existe(backup) ? QStringLiteral("✅ YES — they're in the backup (folder above)")
                              : QStringLiteral("⚠️ Backup not found on this computer");
    linhas << QStringLiteral("Period kept in the profile: ") + texto_json(membro(det, "opcao"), QStringLiteral("—"));
    linhas << QStringLiteral("Whole-month files removed: ") +
                  texto_json(membro(det, "arquivos_removidos"), QStringLiteral("—"));
    const JsonOrdenado falhas = membro(det, "falhas");
    // Absent, null, 0 and false all mean no failures. Anything else, even the text "0", is printed
    // below.
    const bool sem_falhas = falhas.is_null() || (falhas.is_number() && falhas.get<double>() == 0.0) ||
                            (falhas.is_boolean() && !falhas.get<bool>());
    if (!sem_falhas)
        linhas << QStringLiteral("Files that could not be processed: ") + texto_json(falhas);
    linhas << QStringLiteral("Backup: ") + backup;
}

void restauracao(const JsonOrdenado &det, DescricaoEntradaRecuperacao &d, QStringList &linhas) {
    d.acao = QStringLiteral("↩️ RESTORED emails in Thunderbird");
    d.qtd = texto_json(membro(det, "total"), QStringLiteral(""));
    const JsonOrdenado pastas = lista(det, "pastas");
    // Only the first folder name has to be a text. `voltar` is left as the base set it.
    d.onde = pastas.empty() ? QStringLiteral("—") : QStringLiteral("Local Folders / ") + texto_obrigatorio(pastas[0]);
    linhas << QStringLiteral("Folders created in Local Folders:");
    for (const JsonOrdenado &p : pastas)
        linhas << QStringLiteral("   • ") + texto_json(p, QStringLiteral(""));
}

} // namespace

DescricaoEntradaRecuperacao descrever_entrada_recuperacao(const EntradaRegistroAcoes &entrada,
                                                          const DescreverPasta &descrever_pasta) {
    const JsonOrdenado &dados = entrada.dados;
    // Gives null for a non-object instead of throwing, since it is also used before the try block,
    // where an exception would leave the function.
    auto ler = [&](const char *chave) -> JsonOrdenado {
        if (!dados.is_object())
            return JsonOrdenado();
        auto it = dados.find(chave);
        return it == dados.end() ? JsonOrdenado() : *it;
    };
    const QString tipo = texto_json(ler("tipo"), QStringLiteral(""));
    const JsonOrdenado resumo = ler("resumo");
    // "tipo" stands in only when "resumo" is absent; a "resumo" stored as null gives an empty
    // text.
    const QString acao = dados.is_object() && dados.contains("resumo") ? texto_json(resumo, QStringLiteral("")) : tipo;
    const QString quando_texto = texto_json(ler("quando"), QStringLiteral(""));

    DescricaoEntradaRecuperacao base;
    const std::optional<QDateTime> quando = analisar_quando(quando_texto);
    base.quando = quando ? quando->toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : quando_texto;
    base.acao = acao;
    base.qtd = QStringLiteral("");
    base.onde = QStringLiteral("—");
    base.voltar = QStringLiteral("No deletion took place");
    base.restauravel = false;
    QStringList linhas_base{base.quando + QStringLiteral(" — ") + acao, QString()};

    // The type functions change these copies, so `base` and `linhas_base` stay intact for the
    // catch to restore.
    DescricaoEntradaRecuperacao d = base;
    QStringList linhas = linhas_base;
    try {
        // Missing details count as an empty object, so the type functions still run and show their
        // placeholders. An unknown "tipo" matches no branch and keeps the base.
        JsonOrdenado det = ler("detalhes");
        if (det.is_null())
            det = JsonOrdenado::object();
        if (!det.is_object())
            throw EntradaMalformada{};
        if (tipo == QLatin1StringView(TIPO_REMOCAO_DUPLICATAS))
            remocao_duplicatas(det, d, linhas, descrever_pasta);
        else if (tipo == QLatin1StringView(TIPO_TRANSFERENCIA_MOVER) ||
                 tipo == QLatin1StringView(TIPO_TRANSFERENCIA_COPIAR))
            transferencia(tipo, det, d, linhas);
        else if (tipo == QLatin1StringView(TIPO_EMAGRECIMENTO_PERFIL))
            emagrecimento(det, d, linhas);
        else if (tipo == QLatin1StringView(TIPO_RESTAURACAO))
            restauracao(det, d, linhas);
    } catch (...) {
        // A hand-edited or damaged entry is shown with what every entry has.
        d = base;
        // Both must be reset together, or lines added before the throw would remain under the base
        // fields. The catch also takes in exceptions from the JSON library and from
        // `descrever_pasta`.
        linhas = linhas_base;
    }
    // Joined after the try block so that the normal and the fallback path both get their detail
    // text.
    d.detalhes = linhas.join(u'\n');
    return d;
}
