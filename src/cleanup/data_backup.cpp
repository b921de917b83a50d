/*
 * Dates a backup folder by collecting clues and keeping the earliest: the folder's own birth time
 * first, then the time of every usable journal entry whose destination is that folder.
 * Destinations are matched through a comparison key built from the path text and the links on
 * disk, and only when the keys differ is the platform asked whether both paths are one file. The
 * birth-time lookup goes through a replaceable static probe, so a probe set earlier in the process
 * stays in force until an empty one is set.
 */
#include "cleanup/data_backup.h"

#include "mailstore/journal.h"
#include "platform/file_identity.h"
#include "platform/file_ops.h"
#include "platform/nomes_nativos.h"
#include "platform/winpath.h"

#include <QDir>
#include <QFileInfo>

namespace cleanup {

namespace {

// The path with links resolved up to its deepest existing folder; the rest as written.
QString resolver_o_que_existe(const QString &absoluto) {
    QString existente = absoluto;
    QStringList resto;
    // Climbs one parent per turn, putting each missing name in front of the others so their order
    // survives. For /a/b/c where only /a exists, resto ends as b, c; if /a is a link to /x, the
    // result is /x/b/c.
    while (!platform::estado_arquivo(existente).existe) {
        const QString pai = QFileInfo(existente).path();
        // A root is its own parent, so without this test a path with no existing ancestor would
        // loop forever.
        if (pai == existente || pai.isEmpty())
            return absoluto;
        resto.prepend(QFileInfo(existente).fileName());
        existente = pai;
    }
    const QString canonico = platform::caminho_canonico(existente);
    if (canonico.isEmpty())
        return absoluto;
    return resto.isEmpty() ? canonico : QDir(canonico).filePath(resto.join(u'/'));
}

std::function<QDateTime(const QString &)> &sonda_nascimento() {
    static std::function<QDateTime(const QString &)> s;
    return s;
}

QDateTime hora_nascimento(const QString &caminho) {
    if (const auto &s = sonda_nascimento())
        return s(caminho);
    const std::optional<qint64> ms = platform::criacao_arquivo_ms(caminho);
    return ms ? QDateTime::fromMSecsSinceEpoch(*ms) : QDateTime();
}

} // namespace

void set_hora_nascimento_para_testes(std::function<QDateTime(const QString &)> sonda) {
    sonda_nascimento() = std::move(sonda);
}

QString chave_pasta_backup(const QString &c) {
    const winpath::Estilo host = winpath::estilo_host();
    // A path with an embedded NUL is keyed from its text alone and never reaches the file system.
    if (c.contains(QChar(u'\0')))
        return winpath::chave_comparacao(c, host);
    QString t = c.trimmed();
    while (t.startsWith(u'"'))
        t.remove(0, 1);
    while (t.endsWith(u'"'))
        t.chop(1);
    // Text made only of blanks and quotes leaves no path to resolve, so the key comes from the
    // text as received.
    if (t.isEmpty())
        return winpath::chave_comparacao(c, host);
    const QString absoluto = QDir::cleanPath(QFileInfo(t).absoluteFilePath());
    return winpath::chave_comparacao(resolver_o_que_existe(absoluto), host);
}

bool mesma_pasta_backup(const QString &destino, const QString &caminho_perfil_backup) {
    if (chave_pasta_backup(destino) == chave_pasta_backup(caminho_perfil_backup))
        return true;
    return platform::mesmo_arquivo(destino.trimmed(), caminho_perfil_backup);
}

std::optional<QDateTime> obter_data_do_backup(const QString &caminho_perfil_backup) {
    std::optional<QDateTime> mais_cedo;
    // Invalid dates never replace a clue. With a birth time of 10 March and entries of 12 and 5
    // March, mais_cedo goes from 10 March to 5 March.
    const auto considerar = [&](const QDateTime &d) {
        if (d.isValid() && (!mais_cedo || d < *mais_cedo))
            mais_cedo = d;
    };
    const QDateTime criacao = hora_nascimento(caminho_perfil_backup);
    if (criacao.isValid())
        considerar(criacao.toLocalTime());

    const QList<EntradaRegistroAcoes> entradas =
        carregar_entradas_do_tipo(QDate(2000, 1, 1), QDate::currentDate(), TIPO_BACKUP);
    for (const EntradaRegistroAcoes &e : entradas) {
        if (!e.dados.is_object())
            continue;
        // Presence and type are checked before each value is read, because get<std::string>() on
        // another JSON type throws and would end the whole scan.
        const auto tipo = e.dados.find("tipo");
        if (tipo == e.dados.end() || !tipo->is_string() || tipo->get<std::string>() != TIPO_BACKUP)
            continue;
        const auto det = e.dados.find("detalhes");
        if (det == e.dados.end() || det->is_null())
            continue; // no details: no destination to match
        if (!det->is_object())
            continue;
        const auto destino = det->find("destino");
        if (destino == det->end() || !destino->is_string())
            continue;
        const QString texto_destino = texto_json(*destino);
        if (texto_destino.trimmed().isEmpty() || !mesma_pasta_backup(texto_destino, caminho_perfil_backup))
            continue;
        const auto quando = e.dados.find("quando");
        if (quando == e.dados.end() || !quando->is_string())
            continue;
        if (const auto d = analisar_quando(QString::fromStdString(quando->get<std::string>())))
            considerar(*d);
    }
    return mais_cedo;
}

} // namespace cleanup
