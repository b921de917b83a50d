#include "mailstore/temporarios_perfil.h"

#include "mailstore/naming.h"
#include "mailstore/percurso_pastas.h"
#include "mailstore/substituicao_verificada.h"
#include "platform/file_copier.h"
#include "platform/file_lock.h"
#include "platform/file_ops.h"
#include "platform/folders.h"
#include "platform/nomes_nativos.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>

namespace mailstore {

namespace {

constexpr qsizetype DIGITOS_MARCA = 8;
constexpr qsizetype DIGITOS_NOME_COM_MARCA = 16;

QString pasta_execucoes() {
    const QString dados = platform::data_folder(true);
    return dados.isEmpty() ? QString() : dados + QStringLiteral("/travas/execucoes");
}

QString arquivo_execucao(const QString &pasta, const QString &marca) {
    return pasta + u'/' + marca + QStringLiteral(".lock");
}

// This process's run: its mark and the lock that says it is alive.
struct EstaExecucao {
    qint64 pid = -1;
    QString marca;
    QString arquivo;
    platform::TravaArquivo trava;
    ~EstaExecucao() {
        // A run that ends normally leaves no lock file; a forked child never removes its parent's.
        if (pid == QCoreApplication::applicationPid() && trava.ativa())
            QFile::remove(arquivo);
    }
};

QMutex &mutex_execucao() {
    static QMutex m;
    return m;
}

EstaExecucao &esta_execucao() {
    static EstaExecucao e;
    return e;
}

// The earlier form sits beside the file it was made for: that file must be there.
bool temporario_antigo(const QDir &pasta, const QString &nome) {
    if (!nome.endsWith(SUFIXO_TEMPORARIO) || nome.startsWith(u'.'))
        return false;
    const QString sem_sufixo = nome.chopped(SUFIXO_TEMPORARIO.size());
    const qsizetype ponto = sem_sufixo.lastIndexOf(u'.');
    if (ponto <= 0)
        return false;
    const QString final = sem_sufixo.left(ponto);
    return platform::estado_arquivo(pasta.filePath(final)).eh_arquivo && eh_temporario_abandonado_de(nome, final);
}

} // namespace

QString marca_desta_execucao() {
    QMutexLocker l(&mutex_execucao());
    EstaExecucao &e = esta_execucao();
    const qint64 pid = QCoreApplication::applicationPid();
    if (e.pid == pid)
        return e.marca;
    // A forked child inherits its parent's mark: it takes its own (the parent's lock stays the parent's).
    e.trava = platform::TravaArquivo();
    e.pid = pid;
    e.arquivo.clear();
    const auto sortear = [] {
        return QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(DIGITOS_MARCA, u'0');
    };
    e.marca = sortear();
    const QString pasta = pasta_execucoes();
    if (pasta.isEmpty() || !QDir().mkpath(pasta))
        return e.marca; // no lock: this run's temporaries look abandoned to others, as every one did before
    for (int tentativa = 0; tentativa < 20; ++tentativa, e.marca = sortear()) {
        const QString arquivo = arquivo_execucao(pasta, e.marca);
        // A mark whose file is there is another run's, alive or dead: never shared.
        if (QFileInfo::exists(arquivo) || QFileInfo(arquivo).isSymLink())
            continue;
        if (e.trava.tentar(arquivo) != platform::TravaArquivo::Estado::Obtida)
            continue;
        e.trava.escrever_conteudo(QByteArray::number(pid) + '\n');
        e.arquivo = arquivo;
        break;
    }
    return e.marca;
}

std::optional<QString> marca_do_temporario(const QString &nome) {
    if (!final_de_temporario_oculto(nome))
        return std::nullopt;
    const QString sem_sufixo = nome.chopped(SUFIXO_TEMPORARIO.size());
    const QString hex = sem_sufixo.mid(sem_sufixo.lastIndexOf(u'.') + 1);
    if (hex.size() != DIGITOS_NOME_COM_MARCA)
        return std::nullopt;
    return hex.left(DIGITOS_MARCA);
}

bool execucao_viva(const QString &marca) {
    {
        QMutexLocker l(&mutex_execucao());
        const EstaExecucao &e = esta_execucao();
        if (e.pid == QCoreApplication::applicationPid() && e.marca == marca)
            return true;
    }
    const QString pasta = pasta_execucoes();
    if (pasta.isEmpty())
        return true;
    const QString arquivo = arquivo_execucao(pasta, marca);
    if (!QFileInfo::exists(arquivo) && !QFileInfo(arquivo).isSymLink())
        return false;
    platform::TravaArquivo t;
    // Held elsewhere: alive. Not testable: taken as alive, so nothing of a live run goes.
    return t.tentar(arquivo) != platform::TravaArquivo::Estado::Obtida;
}

bool temporario_de_execucao_viva(const QString &nome) {
    const std::optional<QString> marca = marca_do_temporario(nome);
    return marca && execucao_viva(*marca);
}

QStringList remover_temporarios_do_perfil(const QString &perfil) {
    QStringList linhas;
    VisitasPorIdentidade visitas;
    VisitaPastas v;
    v.perfil = perfil;
    v.link_fora = [&](const QString &linha) { linhas << linha; };
    v.pasta = [&](const QString &caminho) {
        const QDir pasta(caminho);
        // Names are matched as they are, never as patterns: a mail file may hold "[" or "*".
        // Regular files only, by their own bytes (a link or folder of such a name is left alone).
        const QStringList nomes = platform::listar_pasta(caminho).arquivos;
        for (const QString &nome : nomes) {
            if (!final_de_temporario_oculto(nome) && !temporario_antigo(pasta, nome))
                continue;
            const QString arquivo = pasta.filePath(nome);
            // Another process's run still writing it (its lock is held), or one of this run's own.
            if (temporario_de_execucao_viva(nome))
                continue;
            platform::anunciar_passo_escrita(platform::PassoEscrita::Remocao, arquivo);
            const QString exibido = platform::nome_para_exibir(QDir::toNativeSeparators(arquivo));
            if (const platform::ResultadoArquivo r = platform::remover_arquivo(arquivo))
                linhas << QStringLiteral(
                              "🧹 Removed \"%1\": a half-made file an interrupted run had left (never mail).")
                              .arg(exibido);
            else
                linhas << QStringLiteral("⚠️ \"%1\", a half-made file an interrupted run had left, could not be "
                                         "removed: %2")
                              .arg(exibido, r.erro);
        }
    };
    for (const QString &raiz : {QStringLiteral("Mail"), QStringLiteral("ImapMail")}) {
        const QString caminho = QDir(perfil).filePath(raiz);
        if (platform::eh_pasta(caminho))
            percorrer_pastas(caminho, v, visitas);
    }
    return linhas;
}

} // namespace mailstore
