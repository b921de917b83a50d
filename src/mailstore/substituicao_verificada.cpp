/*
 * Builds a replacement for a mail file in a temporary file beside it and swaps it in only once it
 * is proven, and clears leftovers of earlier runs. The calls must come in order: criar, any number
 * of escrever, verificar, then substituir, which refuses to run before a successful verificar.
 * What ties them together is the identity taken at creation, the count of bytes written and the
 * running digest, which the later steps compare with what is on disk. descartar can end the
 * sequence at any point, and the destructor calls it too.
 */
#include "mailstore/substituicao_verificada.h"

#include "mailstore/naming.h"
#include "mailstore/temporarios_perfil.h"
#include "platform/file_copier.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

namespace mailstore {

namespace {

constexpr qint64 PEDACO_RELEITURA = 8388608;
constexpr int TENTATIVAS_NOME = 100;

bool arquivo_regular_sem_link(const QString &caminho) {
    return platform::tipo_entrada(caminho) == platform::TipoEntrada::Arquivo;
}

} // namespace

bool eh_temporario_abandonado_de(const QString &entrada, const QString &nome) {
    // A hidden name is settled here: made for another file, it is not tried against the older
    // forms.
    if (const std::optional<QString> final = final_de_temporario_oculto(entrada))
        return *final == nome;
    // The forms earlier versions used, beside the file they were made for.
    if (entrada == nome + SUFIXO_TEMPORARIO || entrada == nome + QStringLiteral(".organizador_tmp"))
        return true;
    if (!entrada.startsWith(nome + u'.') || !entrada.endsWith(SUFIXO_TEMPORARIO))
        return false;
    // What lies between the dot after the name and the suffix must be the hex part: for "Inbox"
    // and "Inbox.ab12.tivore_tmp" that is 4 characters from position 6, "ab12". The exact match
    // above has already taken "Inbox.tivore_tmp", for which this length would be -1.
    return eh_hex_de_temporario(
        QStringView(entrada).sliced(nome.size() + 1, entrada.size() - nome.size() - 1 - SUFIXO_TEMPORARIO.size()));
}

void remover_temporarios_abandonados(const QString &arquivo) {
    const QFileInfo fi(arquivo);
    const QDir pasta = fi.absoluteDir();
    const QString nome = fi.fileName();
    // With an empty name, a bare ".tivore_tmp" would match the forms below.
    if (nome.isEmpty())
        return;
    // Names are matched as they are, never as patterns: a mail file may hold "[" or "*".
    const QStringList entradas = platform::listar_pasta(pasta.path()).arquivos;
    for (const QString &e : entradas) {
        // A run still alive (another process reaching this file by another path) keeps its own.
        if (!eh_temporario_abandonado_de(e, nome) || temporario_de_execucao_viva(e))
            continue;
        const QString caminho = pasta.filePath(e);
        if (!arquivo_regular_sem_link(caminho))
            continue;
        platform::anunciar_passo_escrita(platform::PassoEscrita::Remocao, caminho);
        // The result is not looked at: a leftover that cannot be removed does not stop the caller.
        platform::remover_arquivo(caminho);
    }
}

SubstitutoVerificado::SubstitutoVerificado() = default;

SubstitutoVerificado::~SubstitutoVerificado() {
    descartar();
}

platform::ResultadoArquivo SubstitutoVerificado::criar(const QString &arquivo, QFile::Permissions direitos) {
    // Comes before the fields are reset, since it needs the old path and identity to remove an
    // earlier temporary file.
    descartar();
    _escritos = 0;
    _hash.reiniciar();
    _resumo.clear();
    _verificado = false;
    _substituido = false;
    // Only a name already taken leads to another draw. Attempts count from 0, so the open is tried
    // at most 101 times.
    for (int tentativa = 0;; ++tentativa) {
        // Hidden until it replaces the file: Thunderbird lists no name that starts with a dot.
        const QFileInfo fi(arquivo);
        const QString nome = fi.absoluteDir().filePath(
            nome_temporario_oculto(fi.fileName(), QRandomGenerator::system()->generate64() & 0xffffffffffffULL));
        _arquivo.setFileName(nome);
        // Cleared so that a value read after a failed open comes from that open; still 0, it is
        // reported as CausaFalha::outro.
        errno = 0;
        // NewOnly: created here and now, or not at all (an existing entry, a link too, is refused).
        if (_arquivo.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            break;
        // Saved before tipo_entrada, whose own system calls may change errno.
        const int e = errno;
        const bool ocupado = platform::tipo_entrada(nome) != platform::TipoEntrada::Nada;
        if (!ocupado || tentativa >= TENTATIVAS_NOME) {
            platform::ResultadoArquivo r = platform::ResultadoArquivo::falha_por(
                e ? platform::causa_de_errno(e) : platform::CausaFalha::outro, _arquivo.errorString());
            // For these two causes impedimento_de_escrita may name a more exact one; the error
            // text stays that of the open.
            if (r.causa == platform::CausaFalha::sem_permissao || r.causa == platform::CausaFalha::somente_leitura)
                if (const platform::ResultadoArquivo i = platform::impedimento_de_escrita(nome); !i)
                    r.causa = i.causa;
            return r;
        }
    }
    // Set only once the file is created, so descartar never aims at a name that was merely tried.
    _caminho = _arquivo.fileName();
    // Asked of the open file, not of the path, which could already lead to another file.
    const std::optional<platform::IdentidadeArquivo> id = platform::identidade_aberto(_arquivo);
    if (!id) {
        const QString e = _arquivo.errorString();
        descartar();
        return platform::ResultadoArquivo::falha(e);
    }
    _id = *id;
    if (direitos != QFile::Permissions())
        platform::definir_permissoes_aberto(_arquivo, direitos);
    return platform::ResultadoArquivo::sucesso();
}

platform::ResultadoArquivo SubstitutoVerificado::escrever(QByteArrayView dados) {
    if (!_arquivo.isOpen())
        return platform::ResultadoArquivo::falha(QStringLiteral("The temporary file is not open."));
    // The digest of what is meant to be written, taken before the bytes go out.
    _hash.adicionar(dados);
    const platform::ResultadoArquivo r = platform::escrever_tudo(_arquivo, dados.constData(), dados.size());
    // A failed write leaves the digest ahead of the count, so verificar cannot pass afterwards.
    // Say 100 bytes are written and the next 50 fail: if 20 went out the size is 120, not 100, and
    // if none did the digest still covers 150.
    if (r)
        _escritos += dados.size();
    return r;
}

platform::ResultadoArquivo SubstitutoVerificado::forcar() {
    if (!_arquivo.isOpen())
        return platform::ResultadoArquivo::falha(QStringLiteral("The temporary file is not open."));
    return platform::forcar_para_disco(_arquivo);
}

QString SubstitutoVerificado::verificar() {
    if (_caminho.isEmpty())
        return QStringLiteral("The temporary file is missing.");
    if (_arquivo.isOpen()) {
        if (const platform::ResultadoArquivo r = platform::forcar_para_disco(_arquivo); !r)
            return r.erro;
        _arquivo.close();
    }
    _resumo = _hash.resultado();
    platform::ArquivoNativo &f = _leitura;
    f.close();
    f.setFileName(_caminho);
    if (QString e; !platform::abrir_arquivo_regular(f, QIODevice::Unbuffered, &e))
        return e;
    const std::optional<platform::IdentidadeArquivo> id = platform::identidade_aberto(f);
    if (!id || *id != _id)
        return QStringLiteral("The temporary file was replaced by another file while it was being written.");
    // Cheap test first: a wrong size is found without reading the whole file.
    if (f.size() != _escritos)
        return QStringLiteral("Temporary file size differs from what was expected.");
    HashEvp lido(AlgoritmoHash::Sha256);
    QString erro_leitura;
    const qint64 total = resumir_ate_o_fim(f, _escritos, lido, &erro_leitura);
    if (total < 0)
        return erro_leitura;
    // The total is compared as well, because the file may have grown since its size was taken.
    if (total != _escritos || lido.resultado() != _resumo)
        return QStringLiteral("Re-reading the temporary file didn't match what was written.");
    // The state as it stood after the read-back, which substituir compares with a fresh one.
    _estado_verificado = platform::estado_arquivo(_caminho);
    _verificado = true;
    return {};
}

platform::ResultadoArquivo SubstitutoVerificado::substituir(const QString &arquivo) {
    if (!_verificado)
        return platform::ResultadoArquivo::falha(QStringLiteral("The temporary file was not verified."));
    // Still the file written and read back: another run may have removed or replaced it meanwhile.
    const std::optional<platform::IdentidadeArquivo> id = platform::identidade_arquivo(_caminho);
    const platform::EstadoArquivo estado = platform::estado_arquivo(_caminho);
    if (!id || *id != _id || !estado.eh_arquivo || estado.tamanho != _escritos || estado != _estado_verificado ||
        platform::tipo_entrada(_caminho) == platform::TipoEntrada::Link)
        return platform::ResultadoArquivo::falha(
            QStringLiteral("The temporary file changed after it was checked (another run of the program?)."));
#ifdef Q_OS_WIN
    _leitura.close(); // an open file cannot be renamed there
#endif
    const platform::ResultadoArquivo r = platform::substituir_atomicamente(_caminho, arquivo);
    _leitura.close();
    // After a failure the path and the verified mark stay, so substituir can be called again or
    // descartar can remove the file.
    if (r) {
        _substituido = true;
        _caminho.clear();
    }
    return r;
}

void SubstitutoVerificado::descartar() {
    if (_arquivo.isOpen())
        _arquivo.close();
    // Closed even when the replace was done or no path is set, as both handles must be released
    // before the early return.
    _leitura.close();
    if (_substituido || _caminho.isEmpty())
        return;
    // Only the file this object made: another run's file under the name is not ours to remove.
    if (const auto id = platform::identidade_arquivo(_caminho);
        id && *id == _id && platform::tipo_entrada(_caminho) != platform::TipoEntrada::Link)
        platform::remover_arquivo(_caminho);
    _caminho.clear();
}

qint64 resumir_ate_o_fim(QFile &f, qint64 tamanho_esperado, HashEvp &resumo, QString *erro) {
    // At least 1 byte, even when nothing is expected: a read into an empty buffer would return 0
    // and pass for the end of the file. Expecting 1000 bytes gives a 1000-byte buffer; expecting
    // 20 MiB gives 8 MiB, filled again for each piece.
    QByteArray pedaco(qsizetype(std::min<qint64>(PEDACO_RELEITURA, std::max<qint64>(tamanho_esperado, 1))),
                      Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 n = platform::ler(f, pedaco.data(), pedaco.size());
        if (n < 0) {
            if (erro)
                *erro = f.errorString();
            return -1;
        }
        if (n == 0)
            return total;
        // Only the first n bytes are valid; the rest of the buffer is uninitialized or left from
        // the piece before.
        resumo.adicionar(QByteArrayView(pedaco.constData(), qsizetype(n)));
        total += n;
    }
}

} // namespace mailstore
