#include "mailstore/temporarios_perfil.h"

#include "mailstore/naming.h"
#include "mailstore/percurso_pastas.h"
#include "mailstore/substituicao_verificada.h"
#include "platform/file_ops.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace mailstore {

namespace {

// The earlier form sits beside the file it was made for: that file must be there.
bool temporario_antigo(const QDir &pasta, const QString &nome) {
    if (!nome.endsWith(SUFIXO_TEMPORARIO) || nome.startsWith(u'.'))
        return false;
    const QString sem_sufixo = nome.chopped(SUFIXO_TEMPORARIO.size());
    const qsizetype ponto = sem_sufixo.lastIndexOf(u'.');
    if (ponto <= 0)
        return false;
    const QString final = sem_sufixo.left(ponto);
    const QFileInfo original(pasta.filePath(final));
    return original.isFile() && eh_temporario_abandonado_de(nome, final);
}

} // namespace

QStringList remover_temporarios_do_perfil(const QString &perfil) {
    QStringList linhas;
    VisitasPorIdentidade visitas;
    VisitaPastas v;
    v.pasta = [&](const QString &caminho) {
        const QDir pasta(caminho);
        // Names are matched as they are, never as patterns: a mail file may hold "[" or "*".
        const QStringList nomes = pasta.entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &nome : nomes) {
            if (!final_de_temporario_oculto(nome) && !temporario_antigo(pasta, nome))
                continue;
            const QString arquivo = pasta.filePath(nome);
            const QFileInfo fi(arquivo);
            if (!fi.isFile() || fi.isSymLink())
                continue;
            platform::anunciar_passo_escrita(platform::PassoEscrita::Remocao, arquivo);
            QFile f(arquivo);
            if (f.remove())
                linhas << QStringLiteral(
                              "🧹 Removed \"%1\": a half-made file an interrupted run had left (never mail).")
                              .arg(QDir::toNativeSeparators(arquivo));
            else
                linhas << QStringLiteral("⚠️ \"%1\", a half-made file an interrupted run had left, could not be "
                                         "removed: %2")
                              .arg(QDir::toNativeSeparators(arquivo), f.errorString());
        }
    };
    for (const QString &raiz : {QStringLiteral("Mail"), QStringLiteral("ImapMail")}) {
        const QString caminho = QDir(perfil).filePath(raiz);
        if (QFileInfo(caminho).isDir())
            percorrer_pastas(caminho, v, visitas);
    }
    return linhas;
}

} // namespace mailstore
