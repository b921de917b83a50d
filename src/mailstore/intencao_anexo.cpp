#include "mailstore/intencao_anexo.h"

#include "mailstore/escrita_verificada.h"
#include "mailstore/hash.h"
#include "mailstore/mbox_headers.h"
#include "mailstore/mbox_rewrite.h"
#include "mailstore/mbox_scanner.h"
#include "mailstore/naming.h"
#include "mailstore/percurso_pastas.h"
#include "mailstore/transfer_journal.h"
#include "mailstore/trava_perfil.h"
#include "platform/environment.h"
#include "platform/file_copier.h"
#include "platform/file_ops.h"
#include "platform/folders.h"
#include "platform/nomes_nativos.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace mailstore {

namespace {

const QString SUFIXO_REGISTRO = QStringLiteral(".intent");
const QString SUFIXO_TEMP = QStringLiteral(".tivore_tmp");
// A record is small (its last unforced writes page by page); anything larger is not one of ours.
constexpr qint64 LIMITE_REGISTRO = 64LL * 1024 * 1024;
constexpr qint64 JANELA_LEITURA = 8388608;
const QString OPERACAO_REPARO = QStringLiteral("the repair of an interrupted write");

// Records are acted on one at a time in this process; other processes are kept off by the locks.
QMutex g_reparo;
std::function<void(const QString &)> g_antes_de_travar; // set only by tests, under g_reparo
// The repair takes a profile's lock, whose taking runs the repair again: that inner run has nothing to do.
thread_local bool t_reparando = false;

// The provisional records this process holds (by file name): the repair passes them by unread
// (their writers live, their locks would refuse it anyway), so that a move's many copies waiting
// for its source's rewrite cost nothing to the appends that follow them.
QMutex g_vivos_mutex;
QSet<QString> g_vivos;

void marcar_vivo(const QString &arquivo, bool vivo) {
    if (arquivo.isEmpty())
        return;
    const QString nome = QFileInfo(arquivo).fileName();
    QMutexLocker l(&g_vivos_mutex);
    if (vivo)
        g_vivos.insert(nome);
    else
        g_vivos.remove(nome);
}

bool eh_vivo(const QString &nome) {
    QMutexLocker l(&g_vivos_mutex);
    return g_vivos.contains(nome);
}

QString numero(qint64 n) {
    return QString::number(n);
}

std::optional<qint64> ler_numero(const QJsonValue &v) {
    bool ok = false;
    const qint64 n = v.toString().toLongLong(&ok);
    return ok && n >= 0 ? std::optional<qint64>(n) : std::nullopt;
}

QByteArray cabecalho_json(const DescricaoAnexo &d) {
    QJsonObject o;
    o.insert(QStringLiteral("format"), QStringLiteral("pages"));
    o.insert(QStringLiteral("path"), QFileInfo(d.caminho).absoluteFilePath());
    o.insert(QStringLiteral("device"), QString::number(d.id.dispositivo));
    o.insert(QStringLiteral("inode"), QString::number(d.id.numero));
    o.insert(QStringLiteral("size"), numero(d.tamanho));
    if (d.crescimento_maximo >= 0)
        o.insert(QStringLiteral("max_growth"), numero(d.crescimento_maximo));
    if (d.tamanho_primeira > 0) {
        o.insert(QStringLiteral("first_len"), numero(d.tamanho_primeira));
        o.insert(QStringLiteral("first_sha"), QString::fromLatin1(d.resumo_primeira.toHex()));
    }
    if (d.provisoria) {
        QJsonObject o2;
        o2.insert(QStringLiteral("path"), QFileInfo(d.provisoria->caminho).absoluteFilePath());
        o2.insert(QStringLiteral("device"), QString::number(d.provisoria->id.dispositivo));
        o2.insert(QStringLiteral("inode"), QString::number(d.provisoria->id.numero));
        o2.insert(QStringLiteral("size"), numero(d.provisoria->tamanho));
        o.insert(QStringLiteral("move_source"), o2);
    }
    QJsonArray forcadas;
    for (const ParteForcadaAnexo &p : d.forcadas) {
        QJsonArray trechos;
        for (qint64 t : p.trechos)
            trechos.append(numero(t));
        QJsonObject j;
        j.insert(QStringLiteral("writes"), trechos);
        j.insert(QStringLiteral("sha"), QString::fromLatin1(p.resumo.toHex()));
        forcadas.append(j);
    }
    if (!forcadas.isEmpty())
        o.insert(QStringLiteral("forced"), forcadas);
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

// One line per write since the last force: its length and its pages' digests.
QByteArray linha_trecho(qint64 tamanho, const QByteArray *paginas, size_t n) {
    QByteArray juntas;
    juntas.reserve(qsizetype(n) * 32);
    for (size_t i = 0; i < n; ++i)
        juntas += paginas[i];
    QJsonObject o;
    o.insert(QStringLiteral("n"), numero(tamanho));
    o.insert(QStringLiteral("pages"), QString::fromLatin1(juntas.toBase64()));
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray conteudo_registro(const QString &arquivo) {
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly) || f.size() > LIMITE_REGISTRO)
        return {};
#ifdef Q_OS_WIN
    if (!f.seek(1)) // the first byte is the locked range
        return {};
#endif
    return f.readAll();
}

// A file's mark in a record: its path, device, inode and size, all present.
bool ler_marca(const QJsonObject &o, QString &caminho, platform::IdentidadeArquivo &id, qint64 &tamanho) {
    caminho = o.value(QStringLiteral("path")).toString();
    bool ok1 = false, ok2 = false;
    id.dispositivo = o.value(QStringLiteral("device")).toString().toULongLong(&ok1);
    id.numero = o.value(QStringLiteral("inode")).toString().toULongLong(&ok2);
    const std::optional<qint64> t = ler_numero(o.value(QStringLiteral("size")));
    if (caminho.isEmpty() || !ok1 || !ok2 || !t)
        return false;
    tamanho = *t;
    return true;
}

std::optional<DescricaoAnexo> ler_registro(const QString &arquivo) {
    const QByteArray conteudo = conteudo_registro(arquivo);
    const QList<QByteArray> linhas = conteudo.split('\n');
    if (linhas.isEmpty())
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(linhas.first());
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    DescricaoAnexo r;
    if (!ler_marca(o, r.caminho, r.id, r.tamanho))
        return std::nullopt;
    r.descreve_escritas = o.value(QStringLiteral("format")).toString() == QLatin1String("pages");
    r.crescimento_maximo = ler_numero(o.value(QStringLiteral("max_growth"))).value_or(-1);
    r.tamanho_primeira = ler_numero(o.value(QStringLiteral("first_len"))).value_or(0);
    r.resumo_primeira = QByteArray::fromHex(o.value(QStringLiteral("first_sha")).toString().toLatin1());
    if (r.resumo_primeira.size() != 32)
        r.tamanho_primeira = 0;
    if (const QJsonValue v = o.value(QStringLiteral("move_source")); !v.isUndefined()) {
        // A provisional record that does not say its source is not one this program wrote.
        OrigemCopiaProvisoria origem;
        if (!ler_marca(v.toObject(), origem.caminho, origem.id, origem.tamanho))
            return std::nullopt;
        r.provisoria = std::move(origem);
    }
    for (const QJsonValue &v : o.value(QStringLiteral("forced")).toArray()) {
        ParteForcadaAnexo p;
        for (const QJsonValue &t : v.toObject().value(QStringLiteral("writes")).toArray()) {
            const std::optional<qint64> n = ler_numero(t);
            if (!n || *n == 0)
                return std::nullopt;
            p.trechos.push_back(*n);
        }
        p.resumo = QByteArray::fromHex(v.toObject().value(QStringLiteral("sha")).toString().toLatin1());
        if (p.trechos.empty() || p.resumo.size() != 32)
            return std::nullopt;
        r.forcadas.push_back(std::move(p));
    }
    // The writes since the last force. A last line cut short was being written when its
    // writer died: the bytes it announces were never written (they come after it).
    for (qsizetype i = 1; i < linhas.size(); ++i) {
        if (linhas[i].isEmpty())
            continue;
        const QJsonDocument l = QJsonDocument::fromJson(linhas[i]);
        const std::optional<qint64> n = l.isObject() ? ler_numero(l.object().value(QStringLiteral("n"))) : std::nullopt;
        const QByteArray paginas =
            l.isObject() ? QByteArray::fromBase64(l.object().value(QStringLiteral("pages")).toString().toLatin1())
                         : QByteArray();
        if (!n || *n == 0) {
            if (i + 1 < linhas.size() && !linhas[i + 1].isEmpty())
                return std::nullopt; // a damaged line in the middle: not what this program writes
            break;
        }
        const qint64 inicio = r.tamanho + r.total();
        const std::vector<qint64> ps = paginas_do_trecho(inicio, *n);
        if (paginas.size() != qsizetype(ps.size()) * 32)
            return std::nullopt;
        r.trechos_abertos.push_back(*n);
        for (size_t k = 0; k < ps.size(); ++k)
            r.paginas_abertas.push_back(paginas.mid(qsizetype(k) * 32, 32));
    }
    if (r.tamanho_primeira <= 0 && !r.paginas_abertas.empty() && r.forcadas.empty()) {
        r.tamanho_primeira = paginas_do_trecho(r.tamanho, r.trechos_abertos.front()).front();
        r.resumo_primeira = r.paginas_abertas.front();
    }
    return r;
}

void apagar_registro(const QString &arquivo) {
    platform::anunciar_passo_escrita(platform::PassoEscrita::Remocao, arquivo);
    QFile::remove(arquivo);
    platform::forcar_pasta_para_disco(QFileInfo(arquivo).absolutePath());
}

// The record's bytes, written through the file-operations seam (a full disk says so).
platform::ResultadoArquivo escrever_no_registro(const QString &arquivo, const QByteArray &bytes, bool do_inicio,
                                                bool forcar = true) {
    QFile f(arquivo);
    errno = 0;
#ifdef Q_OS_WIN
    // The first byte is the locked range (another handle may not write it); the text follows it.
    const QIODevice::OpenMode modo = do_inicio ? QIODevice::OpenMode() : QIODevice::Append;
#else
    const QIODevice::OpenMode modo = do_inicio ? QIODevice::Truncate : QIODevice::Append;
#endif
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered | modo))
        return platform::ResultadoArquivo::falha_por(
            errno ? platform::causa_de_errno(errno) : platform::CausaFalha::outro, f.errorString());
#ifdef Q_OS_WIN
    if (do_inicio && !f.seek(1))
        return platform::ResultadoArquivo::falha(f.errorString());
#endif
    if (const platform::ResultadoArquivo r = platform::escrever_tudo(f, bytes.constData(), bytes.size()); !r)
        return r;
    return forcar ? platform::forcar_para_disco(f) : platform::ResultadoArquivo::sucesso();
}

// Puts a record in place over the one it replaces, in one rename.
QString renomear_registro(const QString &temp, const QString &final) {
    platform::anunciar_passo_escrita(platform::PassoEscrita::Renomeacao, final);
#ifdef Q_OS_WIN
    if (!MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(temp).utf16()),
                     reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(final).utf16()),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return QStringLiteral("The intent record could not be named (error %1).").arg(GetLastError());
#else
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(final).constData()) != 0)
        return QStringLiteral("The intent record could not be named (%1).")
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
#endif
    return {};
}

QString texto_registro_falhou(const platform::ResultadoArquivo &r, const QString &arquivo) {
    return texto_falha_escrita(r, arquivo) + QStringLiteral(" (the record of the write could not be saved; nothing "
                                                            "was written to the mail file)");
}

// Reads a file through a window of a few megabytes, for the repair's sequential checks.
class LeitorJanela {
public:
    explicit LeitorJanela(QFile &f) : _f(f) {}
    // The bytes [pos, pos + n), or an empty view when they cannot all be read.
    QByteArrayView ver(qint64 pos, qint64 n) {
        if (n <= 0)
            return {};
        if (pos < _inicio || pos + n > _inicio + _dados.size()) {
            const qint64 querido = std::max<qint64>(n, JANELA_LEITURA);
            _dados.resize(qsizetype(querido));
            if (!_f.seek(pos)) {
                erro = true;
                _dados.clear();
                return {};
            }
            qint64 lidos = 0;
            while (lidos < querido) {
                const qint64 k = platform::ler(_f, _dados.data() + lidos, querido - lidos);
                if (k < 0)
                    erro = true;
                if (k <= 0)
                    break;
                lidos += k;
            }
            _dados.truncate(qsizetype(lidos));
            _inicio = pos;
            if (lidos < n)
                return {};
        }
        return QByteArrayView(_dados.constData() + (pos - _inicio), qsizetype(n));
    }
    bool erro = false;

private:
    QFile &_f;
    QByteArray _dados;
    qint64 _inicio = 0;
};

// Where the record's bytes stand from `base` on: the end of the last of its pages
// found in order (base when none), every forced part by its summed digest.
qint64 fim_verificado(LeitorJanela &l, qint64 tamanho_arquivo, const DescricaoAnexo &d, qint64 base) {
    qint64 pos = base;
    qint64 original = d.tamanho; // the pages were cut at the offsets the file had when written
    for (const ParteForcadaAnexo &p : d.forcadas) {
        qint64 n = 0;
        for (qint64 t : p.trechos)
            n += t;
        if (pos + n > tamanho_arquivo)
            return pos;
        HashEvp h(AlgoritmoHash::Sha256);
        qint64 k = pos, o = original;
        for (qint64 t : p.trechos)
            for (qint64 tp : paginas_do_trecho(o, t)) {
                const QByteArrayView v = l.ver(k, tp);
                if (v.size() != tp)
                    return pos;
                h.adicionar(sha256(v));
                k += tp;
                o += tp;
            }
        if (h.resultado() != p.resumo)
            return pos;
        pos = k;
        original = o;
    }
    size_t i = 0;
    for (qint64 t : d.trechos_abertos)
        for (qint64 tp : paginas_do_trecho(original, t)) {
            if (i >= d.paginas_abertas.size() || pos + tp > tamanho_arquivo)
                return pos;
            const QByteArrayView v = l.ver(pos, tp);
            if (v.size() != tp || sha256(v) != d.paginas_abertas[i])
                return pos;
            ++i;
            pos += tp;
            original += tp;
        }
    return pos;
}

// Bytes at `pos` that begin a message of someone else's: "From " after at most two line breaks.
bool inicia_mensagem_alheia(LeitorJanela &l, qint64 pos, qint64 tamanho_arquivo) {
    const QByteArrayView v = l.ver(pos, std::min<qint64>(9, tamanho_arquivo - pos));
    qsizetype k = 0;
    for (int quebras = 0; quebras < 2 && k < v.size(); ++quebras) {
        if (v.sliced(k).startsWith("\r\n"))
            k += 2;
        else if (v.sliced(k).startsWith("\n"))
            k += 1;
        else
            break;
    }
    return v.sliced(k).startsWith("From ");
}

// Where the record's first page stands in a file that is no longer the recorded one:
// at the recorded size (a copy of the profile), or at a message's start before it
// (Thunderbird compacted the folder, leaving messages out).
std::optional<qint64> localizar_inicio(LeitorJanela &l, qint64 tamanho_arquivo, const DescricaoAnexo &d) {
    const qint64 tp = d.tamanho_primeira;
    if (tp <= 0 || d.resumo_primeira.size() != 32)
        return std::nullopt;
    const auto confere = [&](qint64 p) {
        if (p < 0 || p + tp > tamanho_arquivo)
            return false;
        const QByteArrayView v = l.ver(p, tp);
        return v.size() == tp && sha256(v) == d.resumo_primeira;
    };
    if (confere(d.tamanho))
        return d.tamanho;
    const qint64 ate = std::min(tamanho_arquivo, d.tamanho);
    for (qint64 pos = 0; pos < ate;) {
        const qint64 n = std::min<qint64>(JANELA_LEITURA, ate - pos);
        // Five bytes more: a "From " across the window's end is found in this one.
        const qint64 lidos = std::min<qint64>(n + 5, tamanho_arquivo - pos);
        const QByteArray bloco = l.ver(pos, lidos).toByteArray();
        if (bloco.size() != lidos)
            return std::nullopt;
        for (qsizetype q = 0; (q = bloco.indexOf("From ", q)) >= 0 && q < n; ++q) {
            const qint64 absoluto = pos + q;
            char antes = '\n';
            if (q > 0) {
                antes = bloco[q - 1];
            } else if (absoluto > 0) {
                const QByteArrayView c = l.ver(absoluto - 1, 1);
                antes = c.isEmpty() ? 0 : c[0];
            }
            if (antes != '\n')
                continue;
            // The append may have begun with up to two line breaks before its first message.
            for (qint64 j = 0; j <= 2 && absoluto - j >= 0; ++j) {
                if (j > 0) {
                    const QByteArrayView c = l.ver(absoluto - j, 1);
                    if (c.isEmpty() || c[0] != '\n')
                        break;
                }
                if (confere(absoluto - j))
                    return absoluto - j;
            }
        }
        pos += n;
    }
    return std::nullopt;
}

// A file of the profile of `caminho` (its mail folders) with this identity, once renamed or moved.
QString arquivo_com_identidade(const QString &caminho, const platform::IdentidadeArquivo &id) {
    const QString raiz = raiz_perfil_de(caminho);
    QString achado;
    VisitaPastas v;
    v.parar = [&] { return !achado.isEmpty(); };
    v.arquivo = [&](const QString &c) {
        if (achado.isEmpty() && platform::identidade_arquivo(c) == id &&
            platform::tipo_entrada(c) != platform::TipoEntrada::Link)
            achado = c;
    };
    VisitasPorIdentidade visitas;
    for (const QString &pasta : {QStringLiteral("Mail"), QStringLiteral("ImapMail")})
        if (achado.isEmpty() && platform::eh_pasta(raiz + u'/' + pasta))
            percorrer_pastas(raiz + u'/' + pasta, v, visitas);
    return achado;
}

enum class Acao { Nada, Cortar, Retirar, Incerto };

struct Decisao {
    Acao acao = Acao::Nada;
    QString caminho;
    qint64 de = 0;  // the tool's own bytes to take out: [de, ate)
    qint64 ate = 0; // (Cortar: ate is the file's size)
    platform::EstadoArquivo estado;
    QString motivo; // Incerto: why
};

Decisao decidir_em(const QString &caminho, const DescricaoAnexo &d, bool procurar_identidade) {
    Decisao r;
    r.caminho = caminho;
    platform::ArquivoNativo f(caminho);
    QString erro;
    const bool existe = platform::estado_arquivo(caminho).existe;
    if (!existe || !platform::abrir_arquivo_regular(f, QIODevice::Unbuffered, &erro)) {
        if (existe) {
            r.acao = Acao::Incerto;
            r.motivo = QStringLiteral("it could not be read (%1)").arg(erro);
            return r;
        }
        // Renamed or moved with its folder: the same file elsewhere in the profile still holds the bytes.
        if (procurar_identidade) {
            const QString outro = arquivo_com_identidade(caminho, d.id);
            if (!outro.isEmpty() && !motivo_para_nao_agir(outro))
                return decidir_em(outro, d, false);
        }
        return r; // gone: nothing of the tool's stands anywhere
    }
    r.estado = platform::estado_arquivo(caminho);
    const std::optional<platform::IdentidadeArquivo> id = platform::identidade_aberto(f);
    const qint64 tamanho = f.size();
    LeitorJanela l(f);
    qint64 base = d.tamanho;
    if (!id || *id != d.id) {
        // Another file under the name: the tool's bytes are looked for by their content.
        const std::optional<qint64> achado = localizar_inicio(l, tamanho, d);
        if (l.erro) {
            r.acao = Acao::Incerto;
            r.motivo = QStringLiteral("it could not be read (%1)").arg(f.errorString());
            return r;
        }
        if (!achado) {
            if (procurar_identidade) {
                const QString outro = arquivo_com_identidade(caminho, d.id);
                if (!outro.isEmpty() && !platform::mesmo_arquivo(outro, caminho) && !motivo_para_nao_agir(outro))
                    return decidir_em(outro, d, false);
            }
            return r; // it never held this append, or no longer holds a byte of it
        }
        base = *achado;
    }
    if (tamanho <= base)
        return r;
    if (!d.descreve_escritas) {
        r.acao = Acao::Incerto;
        r.motivo = QStringLiteral("its record, made by an earlier version of the program, does not say what was "
                                  "written");
        return r;
    }
    const qint64 fim = fim_verificado(l, tamanho, d, base);
    if (l.erro) {
        r.acao = Acao::Incerto;
        r.motivo = QStringLiteral("it could not be read (%1)").arg(f.errorString());
        return r;
    }
    if (fim == tamanho) { // only the tool's own bytes after `base`
        r.acao = Acao::Cortar;
        r.de = base;
        r.ate = tamanho;
        return r;
    }
    const bool alheia = inicia_mensagem_alheia(l, fim, tamanho);
    if (!alheia) {
        r.acao = Acao::Incerto;
        r.motivo = fim == base ? QStringLiteral("the bytes after its recorded end are neither the interrupted write's "
                                                "own nor a message")
                               : QStringLiteral("the interrupted write's own bytes are followed by bytes that are not "
                                                "a message");
        return r;
    }
    // The line breaks the append put before its first message stay: the message written after it starts there.
    qint64 juncao = base;
    while (juncao < fim && juncao < base + 2) {
        const QByteArrayView c = l.ver(juncao, 1);
        if (c.isEmpty() || c[0] != '\n')
            break;
        ++juncao;
    }
    if (fim <= juncao)
        return r; // nothing of the tool's but a line break: what follows is someone else's mail
    r.acao = Acao::Retirar;
    r.de = juncao;
    r.ate = fim;
    return r;
}

struct Efeito {
    bool ok = true;     // false: the tool's bytes are still there; the record stays for a retry
    bool feito = false; // its bytes are no longer in the file
    QString linha;
};

Efeito agir(const Decisao &d) {
    Efeito e;
    const QString nome = platform::nome_para_exibir(QDir::toNativeSeparators(d.caminho));
    switch (d.acao) {
    case Acao::Nada:
        e.feito = true;
        return e;
    case Acao::Incerto:
        e.linha = QStringLiteral("⚠️ \"%1\" was left as it is: an interrupted write of this program may have left "
                                 "bytes in it, but %2, so nothing was cut.")
                      .arg(nome, d.motivo);
        return e;
    case Acao::Cortar: {
        platform::ArquivoNativo f(d.caminho);
        const std::optional<platform::IdentidadeArquivo> antes = platform::identidade_arquivo(d.caminho);
        if (!f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered) ||
            platform::identidade_aberto(f) != antes || f.size() != d.ate) {
            e.ok = false;
            e.linha =
                QStringLiteral("⚠️ \"%1\" changed while an interrupted write was being cut off; it will be tried "
                               "again.")
                    .arg(nome);
            return e;
        }
        if (const platform::ResultadoArquivo c = platform::truncar_aberto(f, d.de); !c) {
            e.ok = false;
            e.linha = QStringLiteral("⚠️ \"%1\" ends in %2 bytes of an interrupted write that could NOT be cut off "
                                     "(%3); it will be tried again.")
                          .arg(nome, numero(d.ate - d.de), c.erro);
            return e;
        }
        e.feito = true;
        e.linha = QStringLiteral("🩹 \"%1\" was cut back from %2 to %3 bytes: an interrupted write had left %4 "
                                 "unproven bytes of its own at its end.")
                      .arg(nome, numero(d.ate), numero(d.de), numero(d.ate - d.de));
        return e;
    }
    case Acao::Retirar: {
        const std::vector<FaixaMensagem> manter{{0, d.de}, {d.ate, d.estado.tamanho}};
        const ResultadoSimples r = regravar_origem_sem_faixas(d.caminho, manter, d.estado);
        if (!r) {
            e.ok = false;
            e.linha = QStringLiteral("⚠️ \"%1\" holds %2 unproven bytes of an interrupted write, followed by mail "
                                     "written since; they could NOT be taken out (%3); it will be tried again.")
                          .arg(nome, numero(d.ate - d.de), r.erro);
            return e;
        }
        e.feito = true;
        e.linha = QStringLiteral("🩹 \"%1\": the %2 unproven bytes an interrupted write had left were taken out; the "
                                 "mail written after them stays as it was.")
                      .arg(nome, numero(d.ate - d.de));
        return e;
    }
    }
    return e;
}

// Thunderbird's mark of a message deleted in its folder, waiting for the folder's compaction.
constexpr uint MARCA_APAGADA = 0x0008;

bool marcada_apagada(QByteArrayView mensagem) {
    const qsizetype fim = mensagem.indexOf("\n\n");
    const QByteArrayView cabecalho = fim < 0 ? mensagem : mensagem.first(fim + 1);
    const std::optional<QString> status =
        primeiros_campos_cabecalho(cabecalho, {QByteArrayLiteral("x-mozilla-status")}).value(0);
    bool ok = false;
    const uint bits = status ? status->trimmed().toUInt(&ok, 16) : 0;
    return ok && (bits & MARCA_APAGADA);
}

// Calls `f` with the range and bytes of each message of `caminho` that begins in [de, ate)
// (cut at `ate`), until it returns false. False when the file cannot be read.
template <class F> bool percorrer_mensagens(const QString &caminho, qint64 de, qint64 ate, F &&f) {
    try {
        const std::optional<IndiceMbox> idx = indexar_arquivo_mbox(caminho);
        if (!idx)
            return false;
        platform::ArquivoNativo arquivo(caminho);
        if (!platform::abrir_arquivo_regular(arquivo, QIODevice::Unbuffered, nullptr))
            return false;
        for (const FaixaMensagem &faixa : idx->faixas) {
            if (faixa.inicio < de || faixa.inicio >= ate)
                continue;
            const FaixaMensagem cortada{faixa.inicio, std::min(faixa.fim, ate)};
            if (!arquivo.seek(cortada.inicio))
                return false;
            const QByteArray bytes = arquivo.read(cortada.tamanho());
            if (bytes.size() != cortada.tamanho())
                return false;
            if (bytes.trimmed().isEmpty())
                continue;
            if (!f(cortada, bytes))
                break;
        }
        return true;
    } catch (const ErroArquivoMbox &) {
        return false;
    }
}

// The fingerprints of the messages a move's source holds (those marked deleted left out),
// read once per source and state in one repair.
class ImpressoesDasOrigens {
public:
    const QSet<QByteArray> *de(const QString &caminho) {
        const platform::EstadoArquivo e = platform::estado_arquivo(caminho);
        const QString chave = caminho + u'|' + QString::number(e.tamanho) + u'|' + QString::number(e.mtime_ns);
        auto it = _lidas.find(chave);
        if (it == _lidas.end()) {
            std::optional<QSet<QByteArray>> r{QSet<QByteArray>()};
            if (!percorrer_mensagens(caminho, 0, std::numeric_limits<qint64>::max(),
                                     [&](const FaixaMensagem &, const QByteArray &m) {
                                         if (!marcada_apagada(m))
                                             r->insert(impressao_mensagem_arquivada(m));
                                         return true;
                                     }))
                r.reset();
            it = _lidas.emplace(chave, std::move(r)).first;
        }
        return it->second ? &*it->second : nullptr;
    }

private:
    std::map<QString, std::optional<QSet<QByteArray>>> _lidas;
};

// A move's proven copy whose writer died before the move was settled: each message of it
// that still stands in the source (the source was not rewritten) goes, exactly; the others
// stay (the move had happened, or the message left the source since).
Efeito agir_provisoria(const DescricaoAnexo &d, ImpressoesDasOrigens &origens) {
    Efeito e;
    const OrigemCopiaProvisoria &o = *d.provisoria;
    const QString nome_origem = platform::nome_para_exibir(QDir::toNativeSeparators(o.caminho));
    const Decisao decisao = decidir_em(d.caminho, d, true);
    if (decisao.acao == Acao::Nada) {
        e.feito = true;
        return e;
    }
    const QString nome = platform::nome_para_exibir(QDir::toNativeSeparators(decisao.caminho));
    if (decisao.acao == Acao::Incerto) {
        e.linha = QStringLiteral("⚠️ \"%1\" was left as it is: it holds copies an interrupted move out of \"%2\" "
                                 "had made, but %3, so nothing was taken out.")
                      .arg(nome, nome_origem, decisao.motivo);
        return e;
    }
    // The tool's own messages in the range its record proves.
    std::vector<std::pair<FaixaMensagem, QByteArray>> copias;
    if (!percorrer_mensagens(decisao.caminho, decisao.de, decisao.ate,
                             [&](const FaixaMensagem &f, const QByteArray &m) {
                                 copias.emplace_back(f, impressao_mensagem_arquivada(m));
                                 return true;
                             })) {
        e.ok = false;
        e.linha =
            QStringLiteral("⚠️ \"%1\" could not be read to check the copies an interrupted move out of \"%2\" "
                           "had made; it will be tried again.")
                .arg(nome, nome_origem);
        return e;
    }
    // The source under its name, or the same file renamed with its folder.
    QString origem = o.caminho;
    if (!platform::estado_arquivo(origem).existe)
        origem = arquivo_com_identidade(o.caminho, o.id);
    const auto ficam = [&](const QString &por_que) {
        e.linha = QStringLiteral("🧾 \"%1\" keeps the %2 message(s) an interrupted move out of \"%3\" had filed "
                                 "into it: %4.")
                      .arg(nome)
                      .arg(copias.size())
                      .arg(nome_origem, por_que);
        return e;
    };
    if (origem.isEmpty())
        return ficam(QStringLiteral("the source is gone"));
    if (const std::optional<QString> recusa = motivo_para_nao_agir(origem))
        return ficam(QStringLiteral("the source cannot be checked (%1)").arg(*recusa));
    const QSet<QByteArray> *na_origem = origens.de(origem);
    if (!na_origem) {
        e.ok = false;
        e.linha = QStringLiteral("⚠️ The source \"%1\" of an interrupted move could not be read, so the copies it "
                                 "had filed into \"%2\" were left as they are; it will be tried again.")
                      .arg(platform::nome_para_exibir(QDir::toNativeSeparators(origem)), nome);
        return e;
    }
    std::vector<FaixaMensagem> saem;
    for (const auto &[faixa, impressao] : copias)
        if (na_origem->contains(impressao))
            saem.push_back(faixa);
    if (saem.empty())
        return ficam(QStringLiteral("the source no longer holds them (the move had happened)"));
    if (saem.size() == copias.size()) {
        // The move did not happen: the whole copy goes, as an interrupted write's bytes go.
        const Efeito feito = agir(decisao);
        if (!feito.feito)
            return feito;
    } else {
        // Some left the source since: only those that still stand there go, each whole message.
        std::vector<FaixaMensagem> manter;
        qint64 pos = 0;
        for (const FaixaMensagem &f : saem) {
            manter.push_back({pos, f.inicio});
            pos = f.fim;
        }
        manter.push_back({pos, decisao.estado.tamanho});
        if (const ResultadoSimples r = regravar_origem_sem_faixas(decisao.caminho, manter, decisao.estado); !r) {
            e.ok = false;
            e.linha =
                QStringLiteral("⚠️ \"%1\" holds %2 copies of an interrupted move out of \"%3\" whose messages "
                               "still stand there; they could NOT be taken out (%4); it will be tried again.")
                    .arg(nome)
                    .arg(saem.size())
                    .arg(nome_origem, r.erro);
            return e;
        }
    }
    e.feito = true;
    e.linha = QStringLiteral("🩹 \"%1\": %2 of the %3 message(s) an interrupted move out of \"%4\" had filed into "
                             "it were taken out again (the move had not happened: they stand in the source, once).")
                  .arg(nome)
                  .arg(saem.size())
                  .arg(copias.size())
                  .arg(platform::nome_para_exibir(QDir::toNativeSeparators(origem)));
    return e;
}

// The folder links on the way from `pasta` down to `arquivo` (both as written).
bool link_de_pasta_sai_do_perfil(const QString &perfil, const QString &arquivo, QString *onde) {
    const QString perfil_real = platform::caminho_canonico(perfil);
    const QString casa = QDir(platform::home_folder()).canonicalPath();
    const QString rel = QDir(perfil).relativeFilePath(QFileInfo(arquivo).absolutePath());
    QString atual = perfil;
    for (const QString &parte : rel.split(u'/', Qt::SkipEmptyParts)) {
        atual += u'/' + parte;
        if (platform::tipo_entrada(atual) != platform::TipoEntrada::Link)
            continue;
        const QString alvo = platform::caminho_canonico(atual);
        const bool raiz = alvo.isEmpty() || QDir(alvo).isRoot();
        const bool acima = !perfil_real.isEmpty() && (perfil_real == alvo || perfil_real.startsWith(alvo + u'/'));
        if (raiz || acima || (!casa.isEmpty() && alvo == casa)) {
            if (onde)
                *onde = atual;
            return true;
        }
    }
    return false;
}

// The nearest folder holding prefs.js above `caminho`, the path itself left out.
QString perfil_acima(const QString &caminho) {
    for (QString p = QFileInfo(caminho).absolutePath();;) {
        if (platform::estado_arquivo(p + QStringLiteral("/prefs.js")).existe)
            return p;
        const QString pai = QFileInfo(p).absolutePath();
        if (pai == p)
            return {};
        p = pai;
    }
}

} // namespace

QString pasta_intencoes_anexo() {
    return platform::pasta_intencoes(true);
}

std::vector<qint64> paginas_do_trecho(qint64 inicio, qint64 n) {
    std::vector<qint64> r;
    if (n <= 0)
        return r;
    const qint64 fim = inicio + n;
    qint64 de = inicio;
    qint64 b = (inicio / TAMANHO_PAGINA_REGISTRO + 1) * TAMANHO_PAGINA_REGISTRO;
    if (b - inicio < MENOR_PAGINA_REGISTRO)
        b += TAMANHO_PAGINA_REGISTRO;
    for (; b < fim && fim - b >= MENOR_PAGINA_REGISTRO; b += TAMANHO_PAGINA_REGISTRO) {
        r.push_back(b - de);
        de = b;
    }
    r.push_back(fim - de);
    return r;
}

qint64 DescricaoAnexo::total() const {
    qint64 n = 0;
    for (const ParteForcadaAnexo &p : forcadas)
        for (qint64 t : p.trechos)
            n += t;
    for (qint64 t : trechos_abertos)
        n += t;
    return n;
}

void DescricaoAnexo::selar_trechos_abertos() {
    if (trechos_abertos.empty())
        return;
    ParteForcadaAnexo parte;
    parte.trechos = std::move(trechos_abertos);
    HashEvp h(AlgoritmoHash::Sha256);
    for (const QByteArray &pagina : paginas_abertas)
        h.adicionar(pagina);
    parte.resumo = h.resultado();
    forcadas.push_back(std::move(parte));
    trechos_abertos.clear();
    paginas_abertas.clear();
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
    // Thunderbird keeps a mail file as a file: one that is a link leads to something else.
    if (platform::tipo_entrada(texto) == platform::TipoEntrada::Link)
        return QStringLiteral("it is a link, not a mail file");
    // Below the "Mail" or "ImapMail" folder of the profile above the path as written
    // (a Mail folder linked from another disk is still the profile's).
    const QString perfil = perfil_acima(texto);
    const QString rel = perfil.isEmpty() ? QString() : QDir(perfil).relativeFilePath(texto);
    if (!rel.startsWith(QLatin1String("Mail/")) && !rel.startsWith(QLatin1String("ImapMail/")))
        return QStringLiteral("it is not a mail file inside a Thunderbird profile's mail folders");
    if (const platform::EstadoArquivo e = platform::estado_arquivo(texto); e.existe && !e.eh_arquivo)
        return QStringLiteral("it is not a mail file");
    if (QString onde; link_de_pasta_sai_do_perfil(perfil, texto, &onde))
        return QStringLiteral("the link \"%1\" on its way leads out of the profile")
            .arg(platform::nome_para_exibir(QDir::toNativeSeparators(onde)));
    // Links resolved, the file must not be another profile's.
    const QString real = platform::caminho_canonico(texto);
    if (!real.isEmpty()) {
        const QString dono = perfil_acima(real);
        if (!dono.isEmpty() && platform::caminho_canonico(dono) != platform::caminho_canonico(perfil))
            return QStringLiteral("links resolved, it lies in another profile");
    }
    return std::nullopt;
}

IntencaoAnexo::~IntencaoAnexo() {
    marcar_vivo(_arquivo, false);
}

IntencaoAnexo::IntencaoAnexo(IntencaoAnexo &&o) noexcept
    : _trava(std::move(o._trava)), _arquivo(std::exchange(o._arquivo, QString())),
      _em_disco(std::exchange(o._em_disco, false)), _forcadas_gravadas(std::exchange(o._forcadas_gravadas, 0)),
      _trechos_gravados(std::exchange(o._trechos_gravados, 0)) {}

IntencaoAnexo &IntencaoAnexo::operator=(IntencaoAnexo &&o) noexcept {
    if (this != &o) {
        marcar_vivo(_arquivo, false);
        _trava = std::move(o._trava);
        _arquivo = std::exchange(o._arquivo, QString());
        _em_disco = std::exchange(o._em_disco, false);
        _forcadas_gravadas = std::exchange(o._forcadas_gravadas, 0);
        _trechos_gravados = std::exchange(o._trechos_gravados, 0);
    }
    return *this;
}

ResultadoSimples IntencaoAnexo::gravar_inteiro(const DescricaoAnexo &d, bool forcar) {
    const QString final = _arquivo;
    const QString temp = final + SUFIXO_TEMP;
    platform::TravaArquivo nova;
    QString erro;
    // Locked before it is written and renamed: a record is never seen unlocked while its writer lives.
    if (nova.tentar(temp, &erro) != platform::TravaArquivo::Estado::Obtida)
        return ResultadoSimples::falha(erro.isEmpty() ? QStringLiteral("The intent record could not be locked.")
                                                      : erro);
    QByteArray bytes = cabecalho_json(d);
    if (!d.paginas_abertas.empty()) {
        size_t p = 0;
        qint64 inicio = d.tamanho + d.total();
        for (qint64 t : d.trechos_abertos)
            inicio -= t;
        for (qint64 t : d.trechos_abertos) {
            const size_t n = paginas_do_trecho(inicio, t).size();
            bytes += linha_trecho(t, d.paginas_abertas.data() + p, n);
            p += n;
            inicio += t;
        }
    }
    if (const platform::ResultadoArquivo r = escrever_no_registro(temp, bytes, true, forcar); !r) {
        nova.liberar();
        QFile::remove(temp);
        return ResultadoSimples::falha(texto_registro_falhou(r, temp));
    }
    // The program's own record under a name no one else uses, put in place in one rename (the
    // record it replaces described fewer writes: either one tells the truth), forced to disk.
    if (const QString e = renomear_registro(temp, final); !e.isEmpty()) {
        nova.liberar();
        QFile::remove(temp);
        return ResultadoSimples::falha(e);
    }
    // The old record's lock goes only now: its file is gone, the new one is held.
    _trava = std::move(nova);
    _em_disco = true;
    if (forcar)
        if (const platform::ResultadoArquivo r = platform::forcar_pasta_para_disco(QFileInfo(final).absolutePath()); !r)
            return ResultadoSimples::falha(r.erro);
    _forcadas_gravadas = d.forcadas.size();
    _trechos_gravados = d.trechos_abertos.size();
    return ResultadoSimples::sucesso({});
}

ResultadoSimples IntencaoAnexo::registrar(const QString &caminho, const platform::IdentidadeArquivo &id, qint64 tamanho,
                                          qint64 crescimento_maximo, bool ate_a_primeira_escrita) {
    static std::atomic<quint64> contador{0};
    const QString pasta = pasta_intencoes_anexo();
    if (pasta.isEmpty() || !QDir().mkpath(pasta))
        return ResultadoSimples::falha(QStringLiteral("The program's data folder could not be created."));
    const QString nome = QStringLiteral("append_%1_%2_%3")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QDateTime::currentMSecsSinceEpoch())
                             .arg(++contador);
    DescricaoAnexo d;
    d.caminho = caminho;
    d.id = id;
    d.tamanho = tamanho;
    d.crescimento_maximo = crescimento_maximo;
    marcar_vivo(_arquivo, false);
    _arquivo = QDir(pasta).filePath(nome + SUFIXO_REGISTRO);
    _em_disco = false;
    // Nothing is written before the first write announces itself: the record then goes to disk
    // whole, with it.
    if (ate_a_primeira_escrita)
        return ResultadoSimples::sucesso({});
    if (const ResultadoSimples r = gravar_inteiro(d); !r) {
        if (_trava.ativa())
            remover();
        _trava.liberar();
        marcar_vivo(_arquivo, false);
        _arquivo.clear();
        return r;
    }
    return ResultadoSimples::sucesso({});
}

ResultadoSimples IntencaoAnexo::atualizar(const DescricaoAnexo &d) {
    if (_arquivo.isEmpty())
        return ResultadoSimples::falha(QStringLiteral("The intent record is not open."));
    if (!_em_disco || d.forcadas.size() != _forcadas_gravadas || d.trechos_abertos.size() < _trechos_gravados)
        return gravar_inteiro(d);
    // Only new writes: one line each, added and forced.
    size_t p = 0;
    qint64 inicio = d.tamanho;
    for (const ParteForcadaAnexo &parte : d.forcadas)
        for (qint64 t : parte.trechos)
            inicio += t;
    QByteArray bytes;
    for (size_t k = 0; k < d.trechos_abertos.size(); ++k) {
        const qint64 t = d.trechos_abertos[k];
        const size_t n = paginas_do_trecho(inicio, t).size();
        if (p + n > d.paginas_abertas.size())
            return ResultadoSimples::falha(QStringLiteral("The intent record does not match the write."));
        if (k >= _trechos_gravados)
            bytes += linha_trecho(t, d.paginas_abertas.data() + p, n);
        p += n;
        inicio += t;
    }
    if (bytes.isEmpty())
        return ResultadoSimples::sucesso({});
    if (const platform::ResultadoArquivo r = escrever_no_registro(_arquivo, bytes, false); !r)
        return ResultadoSimples::falha(texto_registro_falhou(r, _arquivo));
    _trechos_gravados = d.trechos_abertos.size();
    return ResultadoSimples::sucesso({});
}

ResultadoSimples IntencaoAnexo::tornar_provisoria(const DescricaoAnexo &d, const OrigemCopiaProvisoria &origem) {
    if (_arquivo.isEmpty() || !_em_disco)
        return ResultadoSimples::falha(QStringLiteral("The intent record is not open."));
    // Every byte is on disk and proven: the writes since the last force become one forced part,
    // so the record stays small however long it waits.
    DescricaoAnexo p = d;
    p.selar_trechos_abertos();
    p.provisoria = origem;
    // Not forced one by one: the move forces the records' folder once, before its source is
    // replaced (forcar_registros_provisorios). Until then the record it replaces, or this one
    // (a record that came back empty after a power loss is no record: the copy stays), is right.
    const ResultadoSimples r = gravar_inteiro(p, false);
    if (r)
        marcar_vivo(_arquivo, true);
    return r;
}

QString IntencaoAnexo::largar() {
    _trava.liberar();
    const QString arquivo = _arquivo;
    marcar_vivo(_arquivo, false);
    _arquivo.clear();
    _em_disco = false;
    _forcadas_gravadas = 0;
    _trechos_gravados = 0;
    return arquivo;
}

ResultadoSimples IntencaoAnexo::soltar_provisoria() {
    if (_arquivo.isEmpty())
        return ResultadoSimples::sucesso({});
    // One that comes back after a power loss is decided again from the source: not forced.
    platform::anunciar_passo_escrita(platform::PassoEscrita::Remocao, _arquivo);
    const bool removido = !_em_disco || QFile::remove(_arquivo) || !QFileInfo::exists(_arquivo);
    const QString arquivo = largar();
    if (!removido)
        return ResultadoSimples::falha(
            QStringLiteral("The intent record %1 could not be removed.").arg(QDir::toNativeSeparators(arquivo)));
    return ResultadoSimples::sucesso({});
}

ResultadoSimples forcar_registros_provisorios() {
    const QString pasta = platform::pasta_intencoes(false);
    if (pasta.isEmpty() || !QFileInfo(pasta).isDir())
        return ResultadoSimples::sucesso({});
    if (const platform::ResultadoArquivo r = platform::forcar_pasta_para_disco(pasta); !r)
        return ResultadoSimples::falha(r.erro);
    return ResultadoSimples::sucesso({});
}

ResultadoSimples IntencaoAnexo::remover() {
    if (_arquivo.isEmpty())
        return ResultadoSimples::sucesso({});
    if (!_em_disco) { // never written: nothing to take back
        marcar_vivo(_arquivo, false);
        _arquivo.clear();
        return ResultadoSimples::sucesso({});
    }
    // Removed while still locked, so no one acts on it in between.
    platform::anunciar_passo_escrita(platform::PassoEscrita::Remocao, _arquivo);
    const bool removido = QFile::remove(_arquivo) || !QFileInfo::exists(_arquivo);
    // A record that came back after a crash would cut a proven append: the removal must be on disk.
    const platform::ResultadoArquivo s = platform::forcar_pasta_para_disco(QFileInfo(_arquivo).absolutePath());
    const QString arquivo = largar();
    if (!removido)
        return ResultadoSimples::falha(
            QStringLiteral("The intent record %1 could not be removed.").arg(QDir::toNativeSeparators(arquivo)));
    if (!s)
        return ResultadoSimples::falha(s.erro);
    return ResultadoSimples::sucesso({});
}

QStringList reparar_anexos_interrompidos(const std::optional<platform::IdentidadeArquivo> &so_de) {
    QStringList linhas;
    if (t_reparando)
        return linhas;
    t_reparando = true;
    struct Fim {
        ~Fim() { t_reparando = false; }
    } fim;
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
    ImpressoesDasOrigens origens;
    const QStringList nomes = pasta.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &nome : nomes) {
        const bool temporario = nome.endsWith(SUFIXO_TEMP);
        if (!temporario && !nome.endsWith(SUFIXO_REGISTRO))
            continue;
        if (eh_vivo(nome))
            continue;
        const QString arquivo = pasta.filePath(nome);
        // A record still unnamed names no append yet: a dead writer's goes whichever file is asked about.
        std::optional<DescricaoAnexo> r;
        if (!temporario) {
            r = ler_registro(arquivo);
            // The file asked about, whatever its identity was when the record was written.
            if (so_de && (!r || (r->id != *so_de && platform::identidade_arquivo(r->caminho) != so_de)))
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
        if (!r) {
            apagar_registro(arquivo);
            continue;
        }
        // Only the program's own record of a mail file is acted on; anything else stays as it is.
        std::optional<QString> recusa;
        if (QString motivo; !platform::somente_do_usuario(arquivo, &motivo))
            recusa = QStringLiteral("the record ") + motivo;
        else
            recusa = motivo_para_nao_agir(r->caminho);
        if (recusa) {
            linhas << QStringLiteral(
                          "⚠️ The record of an interrupted write \"%1\" names \"%2\" and was left alone: %3.")
                          .arg(QDir::toNativeSeparators(arquivo),
                               platform::nome_para_exibir(QDir::toNativeSeparators(r->caminho)), *recusa);
            continue;
        }
        // The file is read and changed under its profile's lock only. At another profile's
        // lock this record waits for its own (that profile may be in another run's hands).
        ResultadoTravaPerfil trava_perfil;
        if (!perfil_travado_neste_fio(r->caminho)) {
            if (algum_perfil_travado_neste_fio())
                continue;
            trava_perfil = tomar_trava_perfil(r->caminho, OPERACAO_REPARO);
            if (!trava_perfil)
                continue; // its holder's lock repairs it
        }
        // A move's copy is decided by its source, read under the source's profile's lock too.
        ResultadoTravaPerfil trava_origem;
        if (r->provisoria && !perfil_travado_neste_fio(r->provisoria->caminho)) {
            trava_origem = tomar_trava_perfil(r->provisoria->caminho, OPERACAO_REPARO);
            if (!trava_origem)
                continue;
        }
        const Efeito e = r->provisoria ? agir_provisoria(*r, origens) : agir(decidir_em(r->caminho, *r, true));
        if (!e.linha.isEmpty())
            linhas << e.linha;
        if (e.ok)
            apagar_registro(arquivo);
    }
    return linhas;
}

QString desfazer_anexo_provado(const DescricaoAnexo &d) {
    if (d.total() == 0)
        return {};
    const Decisao decisao = decidir_em(d.caminho, d, false);
    if (decisao.acao == Acao::Nada)
        return QStringLiteral("the copies just written could not be found again in \"%1\"")
            .arg(platform::nome_para_exibir(QDir::toNativeSeparators(d.caminho)));
    if (decisao.acao == Acao::Incerto)
        return decisao.motivo;
    const Efeito e = agir(decisao);
    return e.feito ? QString() : e.linha;
}

void set_antes_de_travar_registro_para_testes(std::function<void(const QString &registro)> f) {
    QMutexLocker l(&g_reparo);
    g_antes_de_travar = std::move(f);
}

} // namespace mailstore
