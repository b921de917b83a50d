/*
 * Finds the files shipped with the program and builds the paths proposed for saving. Shipped files
 * are looked up through pasta_recursos(), which picks one folder anew on each call, and
 * resource_path() only joins a name to it. On the save side, PASTA_PADRAO_SALVAR() gives the
 * folder and caminho_padrao_salvar() adds a cleaned name.
 */
#include "app/caminhos.h"

#include "platform/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

QString PASTA_PADRAO_SALVAR() {
    return platform::default_save_folder();
}

namespace {

// Qt needs an application object to tell the program's folder; before one exists, Linux reads the
// /proc link instead. An empty result makes pasta_recursos() use the current folder.
QString pasta_do_executavel() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
#ifdef Q_OS_LINUX
    const QString alvo = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (!alvo.isEmpty())
        return QFileInfo(alvo).absolutePath();
#endif
    return QString();
}

} // namespace

QString pasta_recursos() {
    const QString override_ = qEnvironmentVariable("TIVORE_RESOURCE_DIR");
    // A value of only blanks counts as unset.
    if (!override_.trimmed().isEmpty())
        return QDir(override_).absolutePath();
    const QString exe = pasta_do_executavel();
    if (!exe.isEmpty()) {
        // Installed on Linux: bin/ holds the program, share/tivore-tool/ its pictures.
        const QString instalado = QDir(exe).absoluteFilePath(QStringLiteral("../share/tivore-tool"));
        // The header picture marks a build whose files lie beside the program, and it wins over
        // the share folder. Without it, /usr/bin leads to /usr/share/tivore-tool.
        if (!QFileInfo::exists(QDir(exe).filePath(QStringLiteral("Tivore_cabecalho.png"))) &&
            QFileInfo(instalado).isDir())
            return QDir::cleanPath(instalado);
        return exe;
    }
    return QDir::currentPath();
}

QString resource_path(const QString &relative_path) {
    return QDir(pasta_recursos()).filePath(relative_path);
}

QString nome_arquivo_limpo_para_salvar(const QString &nome_arquivo) {
    static const QRegularExpression recusados(QStringLiteral("[\\\\/:*?\"<>|\\r\\n\\t]+"));
    QString nome = nome_arquivo;
    // "a<>b:c" becomes "a_b_c".
    nome.replace(recusados, QStringLiteral("_"));
    qsizetype ini = 0;
    qsizetype fim = nome.size();
    auto descartavel = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('.'); };
    while (ini < fim && descartavel(nome.at(ini)))
        ++ini;
    while (fim > ini && descartavel(nome.at(fim - 1)))
        --fim;
    nome = nome.mid(ini, fim - ini);
    // Cut at 120 characters (code points, so an emoji is never split in half).
    qsizetype pos = 0;
    // Here n counts code points and pos UTF-16 units, so 120 emoji end with pos at 240.
    for (int n = 0; n < 120 && pos < nome.size(); ++n)
        pos += (nome.at(pos).isHighSurrogate() && pos + 1 < nome.size() && nome.at(pos + 1).isLowSurrogate()) ? 2 : 1;
    nome.truncate(pos);
    return nome.isEmpty() ? QStringLiteral("file") : nome;
}

QString caminho_padrao_salvar(const QString &nome_arquivo) {
    QString pasta = PASTA_PADRAO_SALVAR();
    // "C:\" already ends in a separator and must not get a second one.
    if (!pasta.endsWith(QLatin1Char('/')) && !pasta.endsWith(QLatin1Char('\\')))
        pasta += QDir::separator();
    return pasta + nome_arquivo_limpo_para_salvar(nome_arquivo);
}

QString pasta_inicial_salvar(const QString &texto_atual) {
    const QString texto = texto_atual.trimmed();
    if (!texto.isEmpty() && QFileInfo(texto).isDir())
        return texto;
    return PASTA_PADRAO_SALVAR();
}

QString nome_imagem_ajuda_pop() {
    // The first call decides for the whole run.
    static const QString nome = QFileInfo::exists(resource_path(QStringLiteral("example_pop_gmail_en.png")))
                                    ? QStringLiteral("example_pop_gmail_en.png")
                                    : QStringLiteral("exemplo_pop_gmail.png");
    return nome;
}
