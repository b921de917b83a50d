#include "mailstore/intencao_anexo.h"

#include "mailstore/naming.h"
#include "platform/file_ops.h"
#include "platform/folders.h"
#include "platform/nomes_nativos.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

#include <atomic>

namespace mailstore {

namespace {

const QString SUFIXO_REGISTRO = QStringLiteral(".intent");
const QString SUFIXO_TEMP = QStringLiteral(".tivore_tmp");

// Records are acted on one at a time in this process; other processes are kept off by the locks.
QMutex g_reparo;
std::function<void(const QString &)> g_antes_de_travar; // set only by tests, under g_reparo

struct Registro {
    QString caminho;
    platform::IdentidadeArquivo id;
    qint64 tamanho = -1;
    qint64 crescimento_maximo = -1;
};

std::optional<Registro> ler_registro(const QString &arquivo) {
    const QJsonDocument doc = QJsonDocument::fromJson(platform::ler_conteudo_trava(arquivo));
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    Registro r;
    r.caminho = o.value(QStringLiteral("path")).toString();
    bool ok1 = false, ok2 = false, ok3 = false;
    r.id.dispositivo = o.value(QStringLiteral("device")).toString().toULongLong(&ok1);
    r.id.numero = o.value(QStringLiteral("inode")).toString().toULongLong(&ok2);
    r.tamanho = o.value(QStringLiteral("size")).toString().toLongLong(&ok3);
    if (r.caminho.isEmpty() || !ok1 || !ok2 || !ok3 || r.tamanho < 0)
        return std::nullopt;
    bool ok4 = false;
    r.crescimento_maximo = o.value(QStringLiteral("max_growth")).toString().toLongLong(&ok4);
    if (!ok4)
        r.crescimento_maximo = -1;
    return r;
}

void apagar_registro(const QString &arquivo) {
    platform::anunciar_passo_escrita(platform::PassoEscrita::Remocao, arquivo);
    QFile::remove(arquivo);
    platform::forcar_pasta_para_disco(QFileInfo(arquivo).absolutePath());
}

// Cuts `r.caminho` back when it still is the recorded file and grew. Empty text: nothing to say.
// `ok` false: the cut was needed and failed.
QString cortar_de_volta(const Registro &r, bool &ok) {
    ok = true;
    platform::ArquivoNativo f(r.caminho);
    if (!f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered))
        return {}; // gone (or no longer writable: then not ours to cut either)
    const std::optional<platform::IdentidadeArquivo> id = platform::identidade_aberto(f);
    if (!id || *id != r.id)
        return {}; // another file now has that name: it never held this append
    const qint64 tamanho = f.size();
    if (tamanho <= r.tamanho)
        return {};
    const QString nome = platform::nome_para_exibir(QDir::toNativeSeparators(r.caminho));
    if (r.crescimento_maximo >= 0 && tamanho - r.tamanho > r.crescimento_maximo)
        return QStringLiteral(
                   "⚠️ \"%1\" grew by %2 bytes since an interrupted write that meant at most %3: someone "
                   "else wrote to it since, so it was not cut back. Its end may hold a partial copy of a "
                   "message that is still in its source.")
            .arg(nome, QString::number(tamanho - r.tamanho), QString::number(r.crescimento_maximo));
    if (const platform::ResultadoArquivo c = platform::truncar_aberto(f, r.tamanho); !c) {
        ok = false;
        return QStringLiteral("⚠️ \"%1\" ends in %2 bytes of an interrupted write that could NOT be cut off (%3); "
                              "it will be tried again.")
            .arg(nome, QString::number(tamanho - r.tamanho), c.erro);
    }
    return QStringLiteral("🩹 \"%1\" was cut back from %2 to %3 bytes: an interrupted write had left %4 unproven "
                          "bytes at its end.")
        .arg(nome, QString::number(tamanho), QString::number(r.tamanho), QString::number(tamanho - r.tamanho));
}

} // namespace

QString pasta_intencoes_anexo() {
    return platform::pasta_intencoes(true);
}

std::optional<QString> motivo_para_nao_agir(const QString &caminho) {
    const QString texto = QDir::cleanPath(caminho);
    const QFileInfo fi(texto);
    if (!fi.isAbsolute())
        return QStringLiteral("its path is not a full path");
    const QString nome = fi.fileName().toLower();
    static const QStringList NAO_CORREIO = {QStringLiteral(".msf"),  QStringLiteral(".dat"), QStringLiteral(".json"),
                                            QStringLiteral(".html"), QStringLiteral(".toc"), QStringLiteral(".sqlite"),
                                            QStringLiteral(".rdf"),  QStringLiteral(".js"),  QStringLiteral(".tmp")};
    for (const QString &fim : NAO_CORREIO)
        if (nome.endsWith(fim))
            return QStringLiteral("it is not a mail file");
    if (nome.isEmpty() || eh_nome_temporario_da_ferramenta(fi.fileName()))
        return QStringLiteral("it is not a mail file");
    // Below the "Mail" or "ImapMail" folder of the nearest folder holding prefs.js, by the path as
    // written (a Mail folder linked from another disk is still the profile's) or as resolved.
    const auto dentro_de_perfil = [](const QString &c) {
        for (QString p = QFileInfo(c).absolutePath();;) {
            if (platform::estado_arquivo(p + QStringLiteral("/prefs.js")).existe) {
                const QString rel = QDir(p).relativeFilePath(c);
                return rel.startsWith(QLatin1String("Mail/")) || rel.startsWith(QLatin1String("ImapMail/"));
            }
            const QString pai = QFileInfo(p).absolutePath();
            if (pai == p)
                return false;
            p = pai;
        }
    };
    const QString real = platform::caminho_canonico(texto);
    if (!dentro_de_perfil(texto) && (real.isEmpty() || !dentro_de_perfil(real)))
        return QStringLiteral("it is not a mail file inside a Thunderbird profile's mail folders");
    return std::nullopt;
}

IntencaoAnexo::~IntencaoAnexo() = default;

ResultadoSimples IntencaoAnexo::registrar(const QString &caminho, const platform::IdentidadeArquivo &id, qint64 tamanho,
                                          qint64 crescimento_maximo) {
    static std::atomic<quint64> contador{0};
    const QString pasta = pasta_intencoes_anexo();
    if (pasta.isEmpty() || !QDir().mkpath(pasta))
        return ResultadoSimples::falha(QStringLiteral("The program's data folder could not be created."));
    const QString nome = QStringLiteral("append_%1_%2_%3")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QDateTime::currentMSecsSinceEpoch())
                             .arg(++contador);
    const QString final = QDir(pasta).filePath(nome + SUFIXO_REGISTRO);
    const QString temp = final + SUFIXO_TEMP;
    QString erro;
    // Locked before it is written and renamed: a record is never seen unlocked while its writer lives.
    if (_trava.tentar(temp, &erro) != platform::TravaArquivo::Estado::Obtida)
        return ResultadoSimples::falha(erro.isEmpty() ? QStringLiteral("The intent record could not be locked.")
                                                      : erro);
    QJsonObject o;
    o.insert(QStringLiteral("path"), QFileInfo(caminho).absoluteFilePath());
    o.insert(QStringLiteral("device"), QString::number(id.dispositivo));
    o.insert(QStringLiteral("inode"), QString::number(id.numero));
    o.insert(QStringLiteral("size"), QString::number(tamanho));
    if (crescimento_maximo >= 0)
        o.insert(QStringLiteral("max_growth"), QString::number(crescimento_maximo));
    platform::anunciar_passo_escrita(platform::PassoEscrita::Diario, temp);
    if (!_trava.escrever_conteudo(QJsonDocument(o).toJson(QJsonDocument::Compact))) {
        _trava.liberar();
        QFile::remove(temp);
        return ResultadoSimples::falha(QStringLiteral("The intent record could not be written."));
    }
    // The program's own record under a name no one else uses: a plain rename, then the folder to disk.
    platform::anunciar_passo_escrita(platform::PassoEscrita::Renomeacao, final);
    if (!QFile::rename(temp, final)) {
        _trava.liberar();
        QFile::remove(temp);
        return ResultadoSimples::falha(QStringLiteral("The intent record could not be named."));
    }
    _arquivo = final;
    if (const platform::ResultadoArquivo r = platform::forcar_pasta_para_disco(pasta); !r) {
        remover();
        return ResultadoSimples::falha(r.erro);
    }
    return ResultadoSimples::sucesso({});
}

ResultadoSimples IntencaoAnexo::remover() {
    if (_arquivo.isEmpty())
        return ResultadoSimples::sucesso({});
    // Removed while still locked, so no one acts on it in between.
    platform::anunciar_passo_escrita(platform::PassoEscrita::Remocao, _arquivo);
    const bool removido = QFile::remove(_arquivo) || !QFileInfo::exists(_arquivo);
    // A record that came back after a crash would cut a proven append: the removal must be on disk.
    const platform::ResultadoArquivo s = platform::forcar_pasta_para_disco(QFileInfo(_arquivo).absolutePath());
    _trava.liberar();
    const QString arquivo = _arquivo;
    _arquivo.clear();
    if (!removido)
        return ResultadoSimples::falha(
            QStringLiteral("The intent record %1 could not be removed.").arg(QDir::toNativeSeparators(arquivo)));
    if (!s)
        return ResultadoSimples::falha(s.erro);
    return ResultadoSimples::sucesso({});
}

QStringList reparar_anexos_interrompidos(const std::optional<platform::IdentidadeArquivo> &so_de) {
    QStringList linhas;
    const QString caminho_pasta = platform::pasta_intencoes(false);
    if (caminho_pasta.isEmpty())
        return linhas;
    const QDir pasta(caminho_pasta);
    if (!pasta.exists())
        return linhas;
    // Records someone else could have put there are not the program's own: none is acted on.
    if (QString motivo; !platform::somente_do_usuario(caminho_pasta, &motivo)) {
        linhas << QStringLiteral("⚠️ The records of interrupted writes in \"%1\" were left alone: %2.")
                      .arg(QDir::toNativeSeparators(caminho_pasta), motivo);
        return linhas;
    }
    QMutexLocker l(&g_reparo);
    const QStringList nomes = pasta.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &nome : nomes) {
        const bool temporario = nome.endsWith(SUFIXO_TEMP);
        if (!temporario && !nome.endsWith(SUFIXO_REGISTRO))
            continue;
        const QString arquivo = pasta.filePath(nome);
        // A record still unnamed names no append yet: a dead writer's goes whichever file is asked about.
        std::optional<Registro> r;
        if (!temporario) {
            r = ler_registro(arquivo);
            if (so_de && (!r || r->id != *so_de))
                continue;
        }
        if (g_antes_de_travar)
            g_antes_de_travar(arquivo);
        platform::TravaArquivo trava;
        if (trava.tentar(arquivo) != platform::TravaArquivo::Estado::Obtida)
            continue; // its writer lives
        // Read again under the lock (a record its writer removed meanwhile reads empty: it goes).
        if (!temporario)
            r = ler_registro(arquivo);
        bool ok = true;
        // Only the program's own record of a mail file is acted on; anything else stays as it is.
        std::optional<QString> recusa;
        if (r) {
            QString motivo;
            if (!platform::somente_do_usuario(arquivo, &motivo))
                recusa = QStringLiteral("the record ") + motivo;
            else
                recusa = motivo_para_nao_agir(r->caminho);
        }
        if (recusa) {
            linhas << QStringLiteral(
                          "⚠️ The record of an interrupted write \"%1\" names \"%2\" and was left alone: %3.")
                          .arg(QDir::toNativeSeparators(arquivo),
                               platform::nome_para_exibir(QDir::toNativeSeparators(r->caminho)), *recusa);
            continue;
        }
        if (r) {
            const QString linha = cortar_de_volta(*r, ok);
            if (!linha.isEmpty())
                linhas << linha;
        }
        if (ok)
            apagar_registro(arquivo);
    }
    return linhas;
}

void set_antes_de_travar_registro_para_testes(std::function<void(const QString &registro)> f) {
    QMutexLocker l(&g_reparo);
    g_antes_de_travar = std::move(f);
}

} // namespace mailstore
