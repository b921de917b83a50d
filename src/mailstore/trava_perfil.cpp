#include "mailstore/trava_perfil.h"

#include "mailstore/diario_emagrecimento.h"
#include "mailstore/hash.h"
#include "mailstore/intencao_anexo.h"
#include "mailstore/liquidacao_registro.h"
#include "mailstore/temporarios_perfil.h"
#include "platform/file_copier.h"
#include "platform/file_lock.h"
#include "platform/file_ops.h"
#include "platform/folders.h"
#include "platform/nomes_nativos.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QThread>

#include <map>

namespace mailstore {

namespace {

QString resolvido(const QString &caminho) {
    const QFileInfo fi(caminho);
    const QString c = platform::caminho_canonico(caminho);
    return QDir::cleanPath(c.isEmpty() ? fi.absoluteFilePath() : c);
}

// The path itself when it is a folder, else the folder it lies in.
QString pasta_de(const QString &caminho) {
    return platform::eh_pasta(caminho) ? caminho : QFileInfo(caminho).absolutePath();
}

struct Subida {
    QString com_prefs;   // the nearest folder holding prefs.js
    QString pai_de_mail; // the parent of the nearest "Mail" or "ImapMail" on the way
};

Subida subir(const QString &pasta) {
    Subida s;
    for (QString p = pasta; !p.isEmpty();) {
        if (platform::estado_arquivo(p + QStringLiteral("/prefs.js")).existe) {
            s.com_prefs = p;
            return s;
        }
        const QString nome = QFileInfo(p).fileName();
        if (s.pai_de_mail.isEmpty() && (nome == QLatin1String("Mail") || nome == QLatin1String("ImapMail")))
            s.pai_de_mail = QFileInfo(p).absolutePath();
        const QString pai = QFileInfo(p).absolutePath();
        if (pai == p)
            break;
        p = pai;
    }
    return s;
}

struct Posse {
    platform::TravaArquivo arquivo;
    Qt::HANDLE fio = nullptr;
    int contagem = 0;
    QString operacao;
};

QMutex &mutex_posses() {
    static QMutex m;
    return m;
}

std::map<QString, Posse> &posses() {
    static std::map<QString, Posse> p;
    return p;
}

QString chave_de(const QString &perfil) {
#ifdef Q_OS_WIN
    const QString texto = perfil.toLower();
#else
    const QString texto = perfil;
#endif
    return QString::fromLatin1(sha256(platform::bytes_de_nome(texto)).toHex().left(32));
}

QString arquivo_trava(const QString &chave, QString *erro) {
    const QString pasta = platform::data_folder(true) + QStringLiteral("/travas");
    if (!QDir().mkpath(pasta)) {
        if (erro)
            *erro = QStringLiteral("could not create the folder %1").arg(QDir::toNativeSeparators(pasta));
        return {};
    }
    return pasta + u'/' + chave + QStringLiteral(".lock");
}

QString texto_ocupado(const QByteArray &conteudo) {
    // The holder wrote "<pid>\n<operation>\n<profile>".
    const QList<QByteArray> linhas = conteudo.split('\n');
    const QString pid = linhas.value(0).trimmed().isEmpty() ? QString() : QString::fromUtf8(linhas.value(0).trimmed());
    const QString op = QString::fromUtf8(linhas.value(1).trimmed());
    QString quem = op.isEmpty() ? QStringLiteral("another run of this program") : op;
    if (!pid.isEmpty())
        quem += QStringLiteral(" (process %1)").arg(pid);
    return QStringLiteral("Another operation is already changing this profile: %1. Wait for it to end and try again.")
        .arg(quem);
}

} // namespace

QString raiz_perfil_de(const QString &caminho) {
    // The path as the caller names it first: a linked account folder, a Mail folder moved to another disk
    // and linked back, lie outside their profile once resolved, yet are that profile's mail.
    const QString escrito = QDir::cleanPath(QFileInfo(caminho).absoluteFilePath());
    const Subida pelo_nome = subir(pasta_de(escrito));
    if (!pelo_nome.com_prefs.isEmpty())
        return resolvido(pelo_nome.com_prefs);
    const QString real = resolvido(caminho);
    const Subida pelo_disco = subir(pasta_de(real));
    if (!pelo_disco.com_prefs.isEmpty())
        return pelo_disco.com_prefs;
    if (!pelo_nome.pai_de_mail.isEmpty())
        return resolvido(pelo_nome.pai_de_mail);
    if (!pelo_disco.pai_de_mail.isEmpty())
        return pelo_disco.pai_de_mail;
    return pasta_de(real);
}

TravaPerfil::~TravaPerfil() {
    QMutexLocker l(&mutex_posses());
    auto it = posses().find(_chave);
    if (it != posses().end() && --it->second.contagem <= 0)
        posses().erase(it); // closing the file drops the OS lock
}

ResultadoTravaPerfil tomar_trava_perfil(const QString &caminho, const QString &operacao) {
    ResultadoTravaPerfil r;
    const QString perfil = raiz_perfil_de(caminho);
    const QString chave = chave_de(perfil);
    QMutexLocker l(&mutex_posses());
    bool novo = false;
    auto it = posses().find(chave);
    if (it != posses().end()) {
        if (it->second.fio != QThread::currentThreadId()) {
            r.erro = texto_ocupado(QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                                   it->second.operacao.toUtf8());
            return r;
        }
        ++it->second.contagem;
    } else {
        QString erro;
        const QString arquivo = arquivo_trava(chave, &erro);
        if (arquivo.isEmpty()) {
            r.erro = QStringLiteral("I couldn't take the profile's lock: %1").arg(erro);
            return r;
        }
        Posse posse;
        switch (posse.arquivo.tentar(arquivo, &erro)) {
        case platform::TravaArquivo::Estado::Obtida:
            break;
        case platform::TravaArquivo::Estado::Ocupada:
            r.erro = texto_ocupado(platform::ler_conteudo_trava(arquivo));
            return r;
        case platform::TravaArquivo::Estado::Erro:
            r.erro = QStringLiteral("I couldn't take the profile's lock: %1").arg(erro);
            return r;
        }
        posse.arquivo.escrever_conteudo(QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                                        operacao.toUtf8() + '\n' + perfil.toUtf8() + '\n');
        posse.fio = QThread::currentThreadId();
        posse.contagem = 1;
        posse.operacao = operacao;
        posses().emplace(chave, std::move(posse));
        novo = true;
    }
    r.trava.reset(new TravaPerfil);
    r.trava->_perfil = perfil;
    r.trava->_chave = chave;
    l.unlock();
    // An append killed in an earlier run may have left an unproven tail in a file this
    // operation is about to read (a month file it fingerprints, a file it rewrites whole):
    // it is cut back before anything reads it, not only at the program's start.
    if (novo) {
        r.reparos = reparar_anexos_interrompidos();
        // No live run owns a temporary file in this profile now: what one left goes.
        r.reparos += remover_temporarios_do_perfil(perfil);
        // A journal line a killed run left unsettled is settled from the disk before anything reads the journal,
        // and so is a slimming's line killed before its settlement: one reading of the journal serves both.
        r.reparos += liquidar_diario_do_perfil(perfil);
    }
    for (const QString &linha : std::as_const(r.reparos))
        qInfo("%s", qUtf8Printable(linha));
    return r;
}

QString operacao_que_trava(const QString &caminho) {
    const QString chave = chave_de(raiz_perfil_de(caminho));
    {
        QMutexLocker l(&mutex_posses());
        auto it = posses().find(chave);
        if (it != posses().end())
            return it->second.operacao;
    }
    QString erro;
    const QString arquivo = arquivo_trava(chave, &erro);
    if (arquivo.isEmpty())
        return {};
    platform::TravaArquivo t;
    if (t.tentar(arquivo) != platform::TravaArquivo::Estado::Ocupada)
        return {};
    return QString::fromUtf8(platform::ler_conteudo_trava(arquivo).split('\n').value(1).trimmed());
}

bool perfil_travado_neste_fio(const QString &caminho) {
    const QString chave = chave_de(raiz_perfil_de(caminho));
    QMutexLocker l(&mutex_posses());
    const auto it = posses().find(chave);
    return it != posses().end() && it->second.fio == QThread::currentThreadId();
}

bool algum_perfil_travado_neste_fio() {
    QMutexLocker l(&mutex_posses());
    for (const auto &[chave, posse] : posses())
        if (posse.fio == QThread::currentThreadId())
            return true;
    return false;
}

} // namespace mailstore
