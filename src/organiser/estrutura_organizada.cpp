/*
 * Builds the layout's paths by joining strings, each level placed inside the ".sbd" path of the
 * level above, and checks names without touching the disk.
 */
#include "organiser/estrutura_organizada.h"

#include <QDir>

QString caminho_local_folders_do_perfil(const QString &caminho_perfil) {
    return QDir(caminho_perfil).filePath(QStringLiteral("Mail/Local Folders"));
}

CaminhosEstrutura caminhos_estrutura_organizada(const QString &caminho_local_folders, const QString &categoria,
                                                const QString &nome_conta, std::optional<int> ano,
                                                const QString &mes_nome) {
    CaminhosEstrutura c;
    const QDir raiz(caminho_local_folders);
    c.categoria_mbox = raiz.filePath(categoria);
    c.categoria_sbd = caminho_sbd(c.categoria_mbox);
    // The first absent level ends the descent, so a month given without a year is ignored and
    // `mes_mbox` stays empty.
    if (nome_conta.isEmpty())
        return c;
    c.conta_mbox = QDir(c.categoria_sbd).filePath(nome_conta);
    c.conta_sbd = caminho_sbd(c.conta_mbox);
    if (!ano)
        return c;
    c.ano_mbox = QDir(c.conta_sbd).filePath(QString::number(*ano));
    c.ano_sbd = caminho_sbd(c.ano_mbox);
    if (mes_nome.isEmpty())
        return c;
    c.mes_mbox = QDir(c.ano_sbd).filePath(mes_nome);
    return c;
}

QString caminho_nao_identificados(const QString &caminho_local_folders) {
    return QDir(caminho_local_folders).filePath(NOME_PASTA_NAO_IDENTIFICADOS);
}

// Refuses "..", "a/b" and a name with a tab, but accepts "a..b". Both separators are refused
// whatever the platform, so the same names pass everywhere.
bool nome_aceito_na_estrutura(const QString &nome) {
    if (nome.isEmpty() || nome == QLatin1String(".") || nome == QLatin1String(".."))
        return false;
    for (const QChar ch : nome) {
        if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch.category() == QChar::Other_Control)
            return false;
    }
    return true;
}
