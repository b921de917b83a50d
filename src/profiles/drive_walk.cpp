/*
 * Walks a folder tree depth-first with its own stack instead of recursion, so deep trees do not
 * use up the call stack. Each folder taken from the stack is listed, its sub-folder names are
 * pruned by fragment, the visitor may shorten the list, and what remains is pushed. Links and the
 * folders in `fora` are dropped only at the push, so the visitor still sees their names.
 */
#include "profiles/drive_walk.h"
#include "platform/file_copier.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <vector>

QStringList fragmentos_para_host(const QStringList &fragmentos_windows) {
    QStringList r;
    for (QString f : fragmentos_windows) {
#ifndef Q_OS_WIN
        f.replace(u'\\', u'/');
#endif
        r.append(f);
    }
    return r;
}

namespace {

QString juntar_host(const QString &pasta, const QString &nome) {
    const QChar sep = QDir::separator();
    // A root such as "/" already ends in a separator; adding one more would give "//home".
    if (pasta.endsWith(u'/') || pasta.endsWith(sep))
        return pasta + nome;
    return pasta + sep + nome;
}

// The form compared with `fora`: forward slashes and none at the end, so "/mnt/x/" becomes
// "/mnt/x". Entries of `fora` must have this form and the same case. The size test keeps "/" from
// becoming empty.
QString chave_fora(const QString &p) {
    QString n = QDir::fromNativeSeparators(p);
    while (n.size() > 1 && n.endsWith(u'/'))
        n.chop(1);
    return n;
}

} // namespace

void percorrer_unidade(const QString &raiz, const QStringList &fragmentos_poda, const QSet<QString> &fora,
                       const std::function<void(PastaVisitada &)> &visitar, const std::function<bool()> &cancelado) {
    std::vector<QString> pilha{QDir::toNativeSeparators(raiz)};
    while (!pilha.empty()) {
        if (cancelado && cancelado())
            return;
        PastaVisitada pasta;
        pasta.caminho = pilha.back();
        pilha.pop_back();

        // Every name by its own bytes: a profile folder whose name is not UTF-8 is found as itself.
        const platform::ListagemPasta l = platform::listar_pasta(pasta.caminho);
        if (!l.ok)
            continue;
        const QStringList links_pasta = l.links_pasta;
        pasta.subpastas = l.pastas + l.links_pasta;
        pasta.arquivos = l.arquivos + l.links_arquivo + l.especiais;

        // Pruning by fragment happens before the visitor sees the list.
        QStringList mantidas;
        for (const QString &nome : pasta.subpastas) {
            const QString completo = juntar_host(pasta.caminho, nome);
            const QString baixo = completo.toLower();
            bool podar = false;
            // Only the path is lower-cased, so the fragments must be lower case already. The match
            // is a plain substring: "windows" also prunes "/data/windows-old".
            for (const QString &f : fragmentos_poda)
                if (baixo.contains(f)) {
                    podar = true;
                    break;
                }
            if (!podar)
                mantidas.append(nome);
        }
        pasta.subpastas = mantidas;
        visitar(pasta);

        // Push in reverse so the first listed sub-folder is visited first.
        for (qsizetype i = pasta.subpastas.size() - 1; i >= 0; --i) {
            const QString &nome = pasta.subpastas[i];
            if (links_pasta.contains(nome))
                continue;
            const QString completo = juntar_host(pasta.caminho, nome);
            if (fora.contains(chave_fora(completo)))
                continue;
            pilha.push_back(completo);
        }
    }
}
