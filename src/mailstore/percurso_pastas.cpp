/*
 * Walks a profile's folders without recursion and hands what it finds to the caller's callbacks.
 * percorrer_pastas takes a folder off its stack, has listar_pasta_perfil sort the entries by kind,
 * and stacks the accepted sub-folders. Two judges stand before an entry: FronteiraPerfil refuses
 * links that leave the profile's mail, and VisitasPorIdentidade lets each real file or folder
 * through once. The visit set can outlive a walk when the caller passes in its own, so an entry is
 * recorded there only after it is accepted.
 */
#include "mailstore/percurso_pastas.h"

#include "mailstore/naming.h"
#include "mailstore/trava_perfil.h"
#include "platform/file_copier.h"
#include "platform/file_identity.h"
#include "platform/file_ops.h"
#include "platform/nomes_nativos.h"
#include "platform/winpath.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace mailstore {

namespace {

// Joined with the host's separator, so that paths handed on keep one style.
QString juntar(const QString &pasta, const QString &nome) {
    return winpath::juntar(pasta, nome, winpath::estilo_host());
}

// Sistema leaves `nomes` as it is. Names that differ only in case compare equal, and the stable
// sort keeps those in the order they were listed.
void ordenar(QStringList &nomes, OrdemPercurso ordem) {
    if (ordem == OrdemPercurso::NomeSemCaixa)
        std::stable_sort(nomes.begin(), nomes.end(), [](const QString &a, const QString &b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
}

// Falls back to the cleaned absolute path when no canonical one is found, so that the boundary
// still has a text to compare with.
QString resolvido(const QString &caminho) {
    const QString c = platform::caminho_canonico(caminho);
    return c.isEmpty() ? QDir::cleanPath(QFileInfo(caminho).absoluteFilePath()) : c;
}

// Path texts compared as the file system compares names.
QString chave(const QString &caminho) {
#ifdef Q_OS_WIN
    // contem joins with "/", so native separators have to be turned first.
    return QDir::fromNativeSeparators(caminho).toLower();
#else
    return caminho;
#endif
}

// `acima` is `caminho` or a folder above it.
bool contem(const QString &acima, const QString &caminho) {
    const QString a = chave(acima);
    const QString c = chave(caminho);
    if (a == c)
        return true;
    // The closing "/" keeps the match to whole names: "/mail/a" holds "/mail/a/x" but not
    // "/mail/ab". A root already ends in "/", and a second one would match nothing.
    return c.startsWith(a.endsWith(u'/') ? a : a + u'/');
}

// The nearest folder at or above `pasta` that holds prefs.js: a profile.
QString perfil_acima(const QString &pasta) {
    for (QString p = pasta; !p.isEmpty();) {
        if (platform::estado_arquivo(p + QStringLiteral("/prefs.js")).existe)
            return p;
        // The top of the file system is its own parent, which ends the climb with no profile
        // found.
        const QString pai = QFileInfo(p).absolutePath();
        if (pai == p)
            break;
        p = pai;
    }
    return {};
}

QString linha_link_fora(const QString &caminho, const QString &destino) {
    // Both texts go in through one arg call: with two chained calls, a "%2" inside a file name
    // would be taken for the second placeholder.
    return QStringLiteral("🚫 '%1' is a link to %2, outside this profile's mail; it was not followed.")
        .arg(platform::nome_para_exibir(QDir::toNativeSeparators(caminho)), destino);
}

} // namespace

// Both folders are resolved because fora compares them with a link's canonical target; a profile
// opened through a link would otherwise not match its real path.
FronteiraPerfil::FronteiraPerfil(const QString &perfil)
    : _perfil(resolvido(perfil)), _casa(resolvido(QDir::homePath())) {}

QString FronteiraPerfil::fora(const QString &caminho) const {
    if (platform::tipo_entrada(caminho) != platform::TipoEntrada::Link)
        return {};
    const QString alvo = platform::caminho_canonico(caminho);
    if (alvo.isEmpty())
        return {}; // leads nowhere: reported as such by the walk
    // Tested before the other cases, since a root also counts as a folder above the home folder
    // and would get that less exact line.
    if (QDir(alvo).isRoot())
        return linha_link_fora(caminho, QStringLiteral("the root of the file system"));
    if (contem(alvo, _casa))
        return linha_link_fora(caminho, chave(alvo) == chave(_casa) ? QStringLiteral("the home folder")
                                                                    : QStringLiteral("a folder above the home folder"));
    if (contem(alvo, _perfil))
        return linha_link_fora(caminho, chave(alvo) == chave(_perfil) ? QStringLiteral("the profile's own folder")
                                                                      : QStringLiteral("a folder above the profile"));
    // A target file is judged from its folder. With the profile at /p/a, a link to /p/b/Mail
    // climbs to /p/b, finds prefs.js there and is refused; a link to /disk/mail with no prefs.js
    // above it is followed.
    const QString outro = perfil_acima(platform::eh_pasta(alvo) ? alvo : QFileInfo(alvo).absolutePath());
    if (!outro.isEmpty() && chave(outro) != chave(_perfil))
        return linha_link_fora(caminho,
                               QStringLiteral("another profile's mail ('%1')").arg(QDir::toNativeSeparators(outro)));
    return {};
}

ListagemPastaPerfil listar_pasta_perfil(const QString &pasta) {
    ListagemPastaPerfil r;
    const platform::ListagemPasta l = platform::listar_pasta(pasta);
    r.ok = l.ok;
    r.erro = l.erro;
    if (!l.ok)
        return r;
    // Also files the name under `temporarios` when it matches, so each loop below only has to skip
    // it.
    const auto temporario = [&](const QString &nome) {
        if (!eh_nome_temporario_da_ferramenta(nome))
            return false;
        r.temporarios << nome;
        return true;
    };
    for (const QString &nome : l.arquivos)
        if (!temporario(nome))
            r.arquivos << nome;
    for (const QString &nome : l.pastas)
        if (!temporario(nome))
            r.pastas << nome;
    for (const QString &nome : l.links_pasta) {
        if (temporario(nome))
            continue;
        r.pastas << nome;
        r.links << nome;
    }
    for (const QString &nome : l.links_arquivo) {
        if (temporario(nome))
            continue;
        // Follows the link, by the name's own bytes (it may not be UTF-8).
        const platform::EstadoArquivo alvo = platform::estado_arquivo(juntar(pasta, nome));
        // The target decides the kind, as a link listed here may still lead to a folder or a
        // device. Existence comes first, so that a dangling link is not taken for a special file.
        if (!alvo.existe) {
            r.pendentes << nome;
        } else if (alvo.eh_arquivo) {
            r.arquivos << nome;
            r.links << nome;
        } else if (platform::eh_pasta(juntar(pasta, nome))) {
            r.pastas << nome;
            r.links << nome;
        } else {
            r.especiais << nome;
        }
    }
    for (const QString &nome : l.especiais)
        if (!temporario(nome))
            r.especiais << nome;
    return r;
}

// Asking also records. Two hard links to one file share device and number, so the second path gets
// false.
bool VisitasPorIdentidade::primeira_vez(const QString &caminho) {
    if (const auto id = platform::identidade_arquivo(caminho)) {
        const std::pair<quint64, quint64> chave{id->dispositivo, id->numero};
        if (_ids.contains(chave))
            return false;
        _ids.insert(chave);
        return true;
    }
    const QString texto = QDir::cleanPath(QFileInfo(caminho).absoluteFilePath());
    if (_sem_identidade.contains(texto))
        return false;
    _sem_identidade.insert(texto);
    return true;
}

// Looks without recording, so a walk can ask before it has decided to enter. The key has to be
// formed just as in primeira_vez, or entries recorded there would not be found.
bool VisitasPorIdentidade::ja_visto(const QString &caminho) const {
    if (const auto id = platform::identidade_arquivo(caminho))
        return _ids.contains({id->dispositivo, id->numero});
    return _sem_identidade.contains(QDir::cleanPath(QFileInfo(caminho).absoluteFilePath()));
}

QString linha_laco_link(const QString &caminho) {
    return QStringLiteral("🔁 '%1' is a link back to a folder already read; it was read once and not again.")
        .arg(platform::nome_para_exibir(QDir::toNativeSeparators(caminho)));
}

QString linha_link_pendente(const QString &caminho) {
    return QStringLiteral("⚠️ '%1' is a link that leads nowhere; it was skipped.")
        .arg(platform::nome_para_exibir(QDir::toNativeSeparators(caminho)));
}

void percorrer_pastas(const QString &raiz, const VisitaPastas &v, VisitasPorIdentidade &visitas) {
    const QString perfil = v.perfil.isEmpty() ? raiz_perfil_de(raiz) : v.perfil;
    const FronteiraPerfil fronteira(perfil);
    const auto avisar_fora = [&](const QString &linha) {
        if (v.link_fora)
            v.link_fora(linha);
        else if (v.log)
            v.log(linha);
    };
    // A root that is a link is judged too (a Mail folder linked to "/"), unless it names the profile itself.
    if (const QString linha = fronteira.fora(raiz); !linha.isEmpty() && !platform::mesmo_arquivo(raiz, perfil)) {
        avisar_fora(linha);
        return;
    }
    // An earlier walk with the same `visitas` may have covered this root; nothing is reported
    // then.
    if (!visitas.primeira_vez(raiz))
        return;
    // Explicit stack: a deep tree never grows the call stack.
    QStringList pilha{raiz};
    while (!pilha.isEmpty()) {
        // Taking from the end makes the list a stack: sub-folders a and b are pushed as b, a, so a
        // and all below it come before b.
        const QString pasta = pilha.takeLast();
        if (v.parar && v.parar())
            return;
        const ListagemPastaPerfil l = listar_pasta_perfil(pasta);
        if (!l.ok) {
            if (v.ilegivel)
                v.ilegivel(pasta, MOTIVO_PASTA_NAO_LISTADA);
            // Only this folder is given up; the rest of the stack is still walked. `pasta` is not
            // called for it.
            continue;
        }
        if (v.pasta)
            v.pasta(pasta);
        QStringList arquivos = l.arquivos;
        QStringList pastas = l.pastas;
        // Merged so that both kinds are sorted together; the reason is looked up again for each
        // name when it is reported.
        QStringList outros = l.pendentes + l.especiais;
        ordenar(arquivos, v.ordem);
        ordenar(pastas, v.ordem);
        ordenar(outros, v.ordem);
        for (const QString &nome : arquivos) {
            if (v.parar && v.parar())
                return;
            const QString caminho = juntar(pasta, nome);
            if (l.links.contains(nome)) {
                // Judged before primeira_vez, so that a refused target is not marked as met and
                // another walk sharing `visitas` can still read it.
                if (const QString linha = fronteira.fora(caminho); !linha.isEmpty()) {
                    avisar_fora(linha);
                    continue;
                }
            }
            if (!visitas.primeira_vez(caminho))
                continue; // the same file under another name: read once
            if (v.arquivo)
                v.arquivo(caminho);
        }
        if (v.ilegivel)
            for (const QString &nome : outros)
                v.ilegivel(juntar(pasta, nome),
                           l.pendentes.contains(nome) ? MOTIVO_LINK_PENDENTE : MOTIVO_NAO_ARQUIVO_REGULAR);
        QStringList entrar;
        for (const QString &nome : pastas) {
            const QString caminho = juntar(pasta, nome);
            // A folder the caller declines is not recorded either, so it can still be entered by
            // another path.
            if (v.entrar && !v.entrar(caminho, nome))
                continue;
            // Comes before the boundary test, so a link to the profile folder is logged as a loop
            // when the walk began there, and as a link out when it began at a folder inside.
            if (visitas.ja_visto(caminho)) {
                if (v.log)
                    v.log(linha_laco_link(caminho));
                continue;
            }
            if (l.links.contains(nome)) {
                if (const QString linha = fronteira.fora(caminho); !linha.isEmpty()) {
                    avisar_fora(linha);
                    continue;
                }
            }
            // Recorded when stacked, not when read: if a holds a link to its sibling b, b is
            // already known while a is read, so the link is skipped and b is read under its own
            // path.
            if (!visitas.primeira_vez(caminho))
                continue;
            entrar << caminho;
        }
        // Top-down, in listing order: the first sub-folder is walked next.
        for (qsizetype i = entrar.size() - 1; i >= 0; --i)
            pilha << entrar.at(i);
    }
}

// Starts with an empty visit set, so repeats are recognised within this one walk only.
void percorrer_pastas(const QString &raiz, const VisitaPastas &visita) {
    VisitasPorIdentidade visitas;
    percorrer_pastas(raiz, visita, visitas);
}

} // namespace mailstore
