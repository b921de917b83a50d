#include "mailstore/escrita_verificada.h"

#include "mailstore/hash.h"
#include "mailstore/naming.h"
#include "platform/file_identity.h"

#include <QDebug>
#include <QDir>

#include <cerrno>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

namespace mailstore {

namespace {

const QString TEXTO_TAMANHO_FINAL = QStringLiteral("Final size of the destination differs from what was expected.");
const QString TEXTO_RELEITURA = QStringLiteral("Re-reading the destination didn't match what was written.");
const QString TEXTO_SUBSTITUIDO =
    QStringLiteral("The destination was replaced by another file while it was being written.");
constexpr qsizetype PEDACO_ESCRITA = 262144;
// Written bytes the device is asked to start on at once.
constexpr qint64 PEDIDO_GRAVACAO = 8388608;
// Below this a write is digested on this thread: a helper thread costs more than it saves.
constexpr qsizetype RESUMO_AO_LADO_A_PARTIR = 8388608;
// The read-back digests a piece in this many sections at once (SHA-256 runs on one core per stream).
constexpr qint64 SECAO_RESUMO = TAMANHO_RELEITURA / 4;

// Runs `ao_lado` on a helper thread while `aqui` runs on this one; one after the
// other when no thread can be had. Both have ended before this returns.
template <class A, class B> void lado_a_lado(A &&ao_lado, B &&aqui) {
    std::exception_ptr erro_lado;
    std::thread t;
    try {
        t = std::thread([&] {
            try {
                ao_lado();
            } catch (...) {
                erro_lado = std::current_exception();
            }
        });
    } catch (const std::system_error &) {
        aqui();
        ao_lado();
        return;
    }
    try {
        aqui();
    } catch (...) {
        t.join();
        throw;
    }
    t.join();
    if (erro_lado)
        std::rethrow_exception(erro_lado);
}

// Runs `f(0)` .. `f(n - 1)` at once, on helper threads and this one.
template <class F> void em_paralelo(int n, F &&f) {
    std::vector<std::thread> ts;
    std::vector<std::exception_ptr> erros(size_t(std::max(n, 0)));
    int primeira_aqui = 1;
    for (int i = 1; i < n; ++i) {
        try {
            ts.emplace_back([&, i] {
                try {
                    f(i);
                } catch (...) {
                    erros[size_t(i)] = std::current_exception();
                }
            });
        } catch (const std::system_error &) {
            break;
        }
        primeira_aqui = i + 1;
    }
    try {
        if (n > 0)
            f(0);
        for (int i = primeira_aqui; i < n; ++i)
            f(i);
    } catch (...) {
        for (std::thread &t : ts)
            t.join();
        throw;
    }
    for (std::thread &t : ts)
        t.join();
    for (const std::exception_ptr &e : erros)
        if (e)
            std::rethrow_exception(e);
}

} // namespace

// The digests of an appended region, one per SECAO_RESUMO bytes (the last one
// shorter): the read-back digests several sections at once.
class ResumosPorSecao {
public:
    void adicionar(QByteArrayView dados) {
        while (!dados.isEmpty()) {
            const qsizetype n = qsizetype(std::min<qint64>(SECAO_RESUMO - _na_secao, dados.size()));
            _h.adicionar(dados.first(n));
            _na_secao += n;
            dados = dados.sliced(n);
            if (_na_secao == SECAO_RESUMO)
                fechar();
        }
    }
    const std::vector<QByteArray> &resultado() {
        if (_na_secao > 0)
            fechar();
        return _resumos;
    }

private:
    void fechar() {
        _resumos.push_back(_h.resultado());
        _h.reiniciar();
        _na_secao = 0;
    }
    HashEvp _h{AlgoritmoHash::Sha256};
    qint64 _na_secao = 0;
    std::vector<QByteArray> _resumos;
};

namespace {

// Reads `total` bytes from `inicio` in pieces of whole sections and compares each
// section's SHA-256 with `esperados`; the sections of a piece are digested at once,
// while the next piece is read.
bool reler_e_comparar(QFile &f, qint64 inicio, qint64 total, const std::vector<QByteArray> &esperados,
                      const BombaEventos &bomba, QString &erro, QByteArray &atual, QByteArray &proximo) {
    if (!f.seek(inicio)) {
        erro = f.errorString();
        return false;
    }
    const qsizetype tamanho_pedaco = qsizetype(std::min(TAMANHO_RELEITURA, std::max<qint64>(total, 1)));
    bool leitura_falhou = false;
    auto ler = [&](QByteArray &destino_leitura, qint64 falta) -> qint64 {
        if (falta <= 0)
            return 0;
        destino_leitura.resize(tamanho_pedaco); // a lent buffer keeps its memory
        const qint64 querido = std::min<qint64>(tamanho_pedaco, falta);
        qint64 lidos = 0;
        while (lidos < querido) { // a whole piece: the sections must not shift
            const qint64 k = platform::ler(f, destino_leitura.data() + lidos, querido - lidos);
            if (k < 0)
                leitura_falhou = true;
            if (k <= 0)
                break;
            lidos += k;
        }
        return lidos;
    };
    qint64 restante = total;
    size_t secao = 0;
    bool iguais = true;
    qint64 n = ler(atual, restante);
    for (;;) {
        if (leitura_falhou) {
            erro = QStringLiteral("The written bytes could not be read back (%1).").arg(f.errorString());
            return false;
        }
        if (n == 0)
            break;
        const qint64 falta = restante - n;
        qint64 n_proximo = 0;
        const int secoes = int((n + SECAO_RESUMO - 1) / SECAO_RESUMO);
        if (secao + size_t(secoes) > esperados.size()) {
            iguais = false;
            break;
        }
        std::vector<char> secao_igual(size_t(secoes), 0);
        lado_a_lado(
            [&] {
                em_paralelo(secoes, [&](int i) {
                    const qint64 de = qint64(i) * SECAO_RESUMO;
                    const QByteArrayView v(atual.constData() + de, qsizetype(std::min(SECAO_RESUMO, n - de)));
                    secao_igual[size_t(i)] = sha256(v) == esperados[secao + size_t(i)];
                });
            },
            [&] { n_proximo = ler(proximo, falta); });
        for (char c : secao_igual)
            iguais = iguais && c;
        secao += size_t(secoes);
        restante = falta;
        if (bomba)
            bomba();
        std::swap(atual, proximo);
        n = n_proximo;
        if (!iguais)
            break;
    }
    if (!iguais || restante != 0 || secao != esperados.size()) {
        erro = TEXTO_RELEITURA;
        return false;
    }
    return true;
}

} // namespace

QString texto_falha_escrita(const platform::ResultadoArquivo &r, const QString &caminho) {
    const QString nome = platform::nome_para_exibir(QDir::toNativeSeparators(caminho));
    switch (r.causa) {
    case platform::CausaFalha::sem_espaco: {
        // A few kilobytes in the usual two decimals would read "0.00 MB".
        const auto tamanho = [](qint64 n) {
            return n < 10240 ? QStringLiteral("%1 bytes").arg(n) : format_bytes(double(n));
        };
        const qint64 livre = platform::espaco_livre(caminho);
        return QStringLiteral("The disk is full: %1 needed, %2 free")
            .arg(r.necessario > 0 ? tamanho(r.necessario) : QStringLiteral("more space"),
                 livre >= 0 ? tamanho(livre) : QStringLiteral("an unknown amount of space"));
    }
    case platform::CausaFalha::somente_leitura:
        return QStringLiteral("No permission to write \"%1\" (it is read-only)").arg(nome);
    case platform::CausaFalha::sem_permissao:
        return QStringLiteral("No permission to write \"%1\"").arg(nome);
    case platform::CausaFalha::em_uso:
        return QStringLiteral("Thunderbird is probably still open and locking the file (%1)").arg(r.erro);
    case platform::CausaFalha::nenhuma:
    case platform::CausaFalha::outro:
        break;
    }
    return r.erro.isEmpty() ? QStringLiteral("The write failed.") : r.erro;
}

AnexacaoVerificadaMbox::AnexacaoVerificadaMbox(bool registrar_intencao)
    : _registrar_intencao(registrar_intencao), _resumos(std::make_unique<ResumosPorSecao>()) {}

AnexacaoVerificadaMbox::~AnexacaoVerificadaMbox() {
    if (_arquivo.isOpen()) {
        const QString resto = desfazer();
        if (!resto.isEmpty())
            qWarning().noquote() << resto;
    }
}

ResultadoSimples AnexacaoVerificadaMbox::falhar(const QString &texto) {
    return ResultadoSimples::falha(texto + desfazer());
}

ResultadoSimples AnexacaoVerificadaMbox::abrir(const QString &caminho) {
    if (_arquivo.isOpen())
        return ResultadoSimples::falha(QStringLiteral("An append is already open."));
    _caminho = caminho;
    _escritos = 0;
    _gravacao_pedida = 0;
    _resumos = std::make_unique<ResumosPorSecao>();
    _avisos.clear();
    const platform::EstadoArquivo antes = platform::estado_arquivo(caminho);
    if (antes.existe && !antes.eh_arquivo)
        return ResultadoSimples::falha(QStringLiteral("\"%1\" is not a regular file.")
                                           .arg(platform::nome_para_exibir(QDir::toNativeSeparators(caminho))));
    if (antes.existe && _registrar_intencao) {
        // A dead run's unproven bytes at its end go before anything is added after them.
        if (const auto id = platform::identidade_arquivo(caminho)) {
            _avisos = reparar_anexos_interrompidos(*id);
            for (const QString &l : std::as_const(_avisos))
                qWarning().noquote() << l;
        }
    }
    _arquivo.setFileName(caminho);
    errno = 0;
    // Unbuffered: every byte reaches the system in the write that reports it, so a
    // cut-back is final (a buffer flushed at close would land after it).
    if (!_arquivo.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        const int e = errno;
        platform::ResultadoArquivo r = platform::ResultadoArquivo::falha_por(
            e ? platform::causa_de_errno(e) : platform::CausaFalha::outro, _arquivo.errorString());
        if (r.causa == platform::CausaFalha::sem_permissao || r.causa == platform::CausaFalha::somente_leitura) {
            if (const platform::ResultadoArquivo i = platform::impedimento_de_escrita(caminho); !i)
                r.causa = i.causa;
        }
        return ResultadoSimples::falha(texto_falha_escrita(r, caminho));
    }
    const std::optional<platform::IdentidadeArquivo> id = platform::identidade_aberto(_arquivo);
    if (!id) {
        _arquivo.close();
        return ResultadoSimples::falha(_arquivo.errorString());
    }
    _id = *id;
    _antes = _arquivo.size();
    if (_registrar_intencao) {
        if (const ResultadoSimples r = _intencao.registrar(caminho, _id, _antes, _crescimento_maximo); !r) {
            _arquivo.close();
            return ResultadoSimples::falha(r.erro);
        }
    }
    return ResultadoSimples::sucesso({});
}

ResultadoSimples AnexacaoVerificadaMbox::escrever(QByteArrayView dados) {
    if (!_arquivo.isOpen())
        return ResultadoSimples::falha(QStringLiteral("The destination is not open."));
    if (dados.isEmpty())
        return ResultadoSimples::sucesso({});
    platform::ResultadoArquivo r = platform::ResultadoArquivo::sucesso();
    // Several smaller writes: the system takes one huge write far more slowly.
    const auto escrever_pedacos = [&] {
        for (qsizetype feito = 0; r && feito < dados.size(); feito += PEDACO_ESCRITA) {
            const qsizetype n = std::min<qsizetype>(PEDACO_ESCRITA, dados.size() - feito);
            r = platform::escrever_tudo(_arquivo, dados.constData() + feito, n);
            if (!r && r.causa == platform::CausaFalha::sem_espaco && _previstos > 0)
                r.necessario = std::max(r.necessario, _previstos - _escritos - feito);
        }
    };
    // The device is set to work on what earlier writes left, some megabytes at a time, while
    // these bytes are written: the final force then has little left to wait for.
    const qint64 pedir = _escritos - _gravacao_pedida >= PEDIDO_GRAVACAO ? _escritos - _gravacao_pedida : 0;
    const auto pedir_gravacao = [&, handle = _arquivo.handle(), de = _antes + _gravacao_pedida] {
        if (pedir > 0)
            platform::comecar_gravacao_em_disco(handle, de, pedir);
    };
    try {
        if (dados.size() >= RESUMO_AO_LADO_A_PARTIR) {
            lado_a_lado(
                [&] {
                    _resumos->adicionar(dados);
                    pedir_gravacao();
                },
                escrever_pedacos);
        } else {
            _resumos->adicionar(dados);
            escrever_pedacos();
            pedir_gravacao();
        }
    } catch (const std::exception &e) {
        return falhar(QString::fromLocal8Bit(e.what()));
    }
    if (!r)
        return falhar(texto_falha_escrita(r, _caminho));
    _escritos += dados.size();
    _gravacao_pedida += pedir;
    return ResultadoSimples::sucesso({});
}

ResultadoSimples AnexacaoVerificadaMbox::forcar() {
    if (!_arquivo.isOpen())
        return ResultadoSimples::falha(QStringLiteral("The destination is not open."));
    if (const platform::ResultadoArquivo r = platform::forcar_para_disco(_arquivo); !r)
        return falhar(texto_falha_escrita(r, _caminho));
    return ResultadoSimples::sucesso({});
}

ResultadoSimples AnexacaoVerificadaMbox::concluir(const BombaEventos &bomba, BuffersReleitura *buffers) {
    if (!_arquivo.isOpen())
        return ResultadoSimples::falha(QStringLiteral("The destination is not open."));
    if (const ResultadoSimples r = forcar(); !r)
        return r;
    // The path must still name the file written: the read-back goes by the path.
    const std::optional<platform::IdentidadeArquivo> agora = platform::identidade_arquivo(_caminho);
    if (!agora || *agora != _id)
        return falhar(TEXTO_SUBSTITUIDO);
    if (_arquivo.size() != _antes + _escritos)
        return falhar(TEXTO_TAMANHO_FINAL);
    BuffersReleitura proprios;
    BuffersReleitura &b = buffers ? *buffers : proprios;
    try {
        platform::ArquivoNativo leitura(_caminho);
        if (QString e; !platform::abrir_arquivo_regular(leitura, QIODevice::Unbuffered, &e))
            return falhar(e);
        const std::optional<platform::IdentidadeArquivo> lida = platform::identidade_aberto(leitura);
        if (!lida || *lida != _id)
            return falhar(TEXTO_SUBSTITUIDO);
        QString erro;
        if (!reler_e_comparar(leitura, _antes, _escritos, _resumos->resultado(), bomba, erro, b.atual, b.proximo))
            return falhar(erro);
    } catch (const std::exception &e) {
        return falhar(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        // A cancel from the pump: what is forced to disk stays, as the caller's contract says.
        manter_sem_prova();
        throw;
    }
    _arquivo.close();
    // Proven: the record goes. A record that cannot go would have the next run cut
    // this append, so the append is then given up now, while the caller still knows.
    if (const ResultadoSimples r = _intencao.remover(); !r) {
        platform::ArquivoNativo f(_caminho);
        if (f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered)) {
            if (const auto id = platform::identidade_aberto(f); id && *id == _id)
                platform::truncar_aberto(f, _antes);
        }
        return ResultadoSimples::falha(r.erro);
    }
    return ResultadoSimples::sucesso({});
}

QString AnexacaoVerificadaMbox::desfazer() {
    if (!_arquivo.isOpen())
        return {};
    QString resto;
    // Through the handle that wrote: it is the file written, and unbuffered, nothing of it comes later.
    if (_arquivo.size() > _antes) {
        if (const platform::ResultadoArquivo r = platform::truncar_aberto(_arquivo, _antes); !r)
            resto = QStringLiteral(" The partly written data could NOT be removed from \"%1\" (%2): its last %3 bytes "
                                   "are not a complete copy.")
                        .arg(platform::nome_para_exibir(QDir::toNativeSeparators(_caminho)), r.erro,
                             QString::number(_arquivo.size() - _antes));
    }
    _arquivo.close();
    if (resto.isEmpty())
        _intencao.remover(); // else the record stays: the next run cuts again
    return resto;
}

void AnexacaoVerificadaMbox::manter_sem_prova() {
    if (!_arquivo.isOpen())
        return;
    _arquivo.close();
    _intencao.remover();
}

} // namespace mailstore
