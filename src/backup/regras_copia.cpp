/*
 * Guards both ends of a copy: before it, whether the target lies inside the source, and after an
 * interrupted one, whether the leftover folder may be deleted. The first compares resolved paths,
 * the second judges the path as written and refuses in doubt.
 */
#include "backup/regras_copia.h"

#include "platform/file_copier.h"
#include "platform/winpath.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
// The absolute path with links resolved as far as the path exists; the missing rest appended as written.
QString caminho_resolvido(const QString &caminho) {
    QString existente = QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(caminho)).absoluteFilePath());
    QStringList resto;
    // Climbs to the nearest existing ancestor: for /a/b/c with only /a present, resto becomes b,
    // c. Prepending keeps the order for the rebuild below.
    while (!existente.isEmpty() && !QFileInfo::exists(existente)) {
        const QFileInfo fi(existente);
        // A root is its own parent, so without this stop a missing root would loop forever.
        if (fi.path() == existente)
            break;
        resto.prepend(fi.fileName());
        existente = fi.path();
    }
    // canonicalFilePath is empty for a path that doesn't exist; the unresolved path then stands
    // in.
    const QString canonico = QFileInfo(existente).canonicalFilePath();
    QString r = canonico.isEmpty() ? existente : canonico;
    for (const QString &parte : resto)
        r = QDir(r).filePath(parte);
    return QDir::cleanPath(r);
}
} // namespace

bool alvo_dentro_da_origem(const QString &origem, const QString &alvo) {
    if (origem.trimmed().isEmpty() || alvo.trimmed().isEmpty())
        return false;
    return winpath::esta_dentro_de(caminho_resolvido(alvo), caminho_resolvido(origem), winpath::estilo_host());
}

ResultadoLimpeza remover_copia_incompleta(const QString &alvo, bool criada_pela_copia) {
    ResultadoLimpeza r;
    if (alvo.trimmed().isEmpty())
        return r;
    const platform::TipoEntrada tipo = platform::tipo_entrada(alvo);
    if (tipo == platform::TipoEntrada::Nada)
        return r;
    if (!criada_pela_copia) {
        r.desfecho = DesfechoLimpeza::Mantida;
        r.erro = QStringLiteral("the folder already existed before this copy started");
        return r;
    }
    // Judge the path as written: "x/.." or "x/." would name a folder the copy never created.
    QString escrito = QDir::fromNativeSeparators(alvo);
    // The size test keeps a lone "/" from becoming empty.
    while (escrito.size() > 1 && escrito.endsWith(QLatin1Char('/')))
        escrito.chop(1);
    const QStringList partes = escrito.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Taken from the text before cleanPath, which would fold "x/.." away and hide it.
    const bool sobe = partes.contains(QStringLiteral(".")) || partes.contains(QStringLiteral(".."));
    const QString limpo = QDir::cleanPath(escrito);
    const QString nome = partes.isEmpty() ? QString() : partes.last();
    const QString pai = QFileInfo(limpo).path();
    // Every condition must pass before the recursive removal; pai == limpo catches a root.
    if (sobe || tipo != platform::TipoEntrada::Pasta || nome.isEmpty() || pai == limpo ||
        !validar_nome_nova_pasta(nome).ok || !QFileInfo(pai).isDir()) {
        r.desfecho = DesfechoLimpeza::Mantida;
        r.erro = QStringLiteral("it is not a plain folder inside the chosen destination");
        return r;
    }
    QString erro;
    if (!platform::remover_arvore(limpo, &erro)) {
        r.desfecho = DesfechoLimpeza::Erro;
        r.erro = erro;
        return r;
    }
    r.desfecho = DesfechoLimpeza::Removida;
    return r;
}
