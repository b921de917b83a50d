#include "mailstore/escrita_verificada.h"

#include "mailstore/hash.h"
#include "mailstore/naming.h"
#include "platform/file_copier.h"
#include "platform/file_identity.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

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
// Below a quarter of this, pages are digested on this thread: helper threads cost more than they save.
constexpr qsizetype RESUMO_AO_LADO_A_PARTIR = 8388608;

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

namespace {

// The pages of a description in write order, each with what its digest is checked against:
// a page of a forced part adds to that part's summed digest, an unforced page has its own.
class PaginasDaDescricao {
public:
    explicit PaginasDaDescricao(const DescricaoAnexo &d) : _d(d), _original(d.tamanho) { _carregar(); }
    bool fim() const { return _parte > _d.forcadas.size(); }
    qint64 tamanho() const { return _paginas[_k]; }
    // The forced part of this page (and whether it is that part's last page), or none: unforced.
    std::optional<size_t> parte() const {
        return _parte < _d.forcadas.size() ? std::optional<size_t>(_parte) : std::nullopt;
    }
    bool ultima_da_parte() const { return _k + 1 == _paginas.size() && _trecho + 1 == trechos().size(); }
    size_t indice_aberta() const { return _aberta; }
    void avancar() {
        _original += _paginas[_k];
        if (!parte())
            ++_aberta;
        if (++_k < _paginas.size())
            return;
        _k = 0;
        ++_trecho;
        if (_trecho >= trechos().size()) {
            _trecho = 0;
            ++_parte;
        }
        _carregar();
    }

private:
    const std::vector<qint64> &trechos() const {
        return _parte < _d.forcadas.size() ? _d.forcadas[_parte].trechos : _d.trechos_abertos;
    }
    void _carregar() {
        // Skips parts without writes (an append with nothing unforced ends at the forced ones).
        while (!fim() && trechos().empty())
            ++_parte;
        _paginas = fim() ? std::vector<qint64>{} : paginas_do_trecho(_original, trechos()[_trecho]);
    }
    const DescricaoAnexo &_d;
    size_t _parte = 0, _trecho = 0, _k = 0, _aberta = 0;
    qint64 _original;
    std::vector<qint64> _paginas;
};

// The SHA-256 of each page laid end to end in `dados`, on up to four threads.
std::vector<QByteArray> resumos_das_paginas(const char *dados, const std::vector<qint64> &tamanhos) {
    std::vector<QByteArray> r(tamanhos.size());
    std::vector<qint64> inicios(tamanhos.size());
    qint64 total = 0;
    for (size_t i = 0; i < tamanhos.size(); ++i) {
        inicios[i] = total;
        total += tamanhos[i];
    }
    const int grupos = total < RESUMO_AO_LADO_A_PARTIR / 4 ? 1 : int(std::min<size_t>(4, tamanhos.size()));
    em_paralelo(grupos, [&](int g) {
        const size_t de = tamanhos.size() * size_t(g) / size_t(grupos);
        const size_t ate = tamanhos.size() * size_t(g + 1) / size_t(grupos);
        for (size_t i = de; i < ate; ++i)
            r[i] = sha256(QByteArrayView(dados + inicios[i], qsizetype(tamanhos[i])));
    });
    return r;
}

// Reads back the bytes an append wrote from `inicio` on, in pieces of whole pages of at
// most TAMANHO_RELEITURA, and checks every page against the description; a piece's pages
// are digested while the next piece is read.
bool reler_e_comparar(QFile &f, qint64 inicio, const DescricaoAnexo &d, const BombaEventos &bomba, QString &erro,
                      QByteArray &atual, QByteArray &proximo) {
    if (!f.seek(inicio)) {
        erro = f.errorString();
        return false;
    }
    PaginasDaDescricao paginas(d);
    bool leitura_falhou = false;
    // The next piece's pages, taken from the iterator; their bytes read into `destino`.
    const auto ler = [&](QByteArray &destino, std::vector<qint64> &tamanhos, std::vector<std::optional<size_t>> &partes,
                         std::vector<char> &ultimas, std::vector<size_t> &abertas) -> qint64 {
        tamanhos.clear();
        partes.clear();
        ultimas.clear();
        abertas.clear();
        qint64 querido = 0;
        while (!paginas.fim() && (tamanhos.empty() || querido + paginas.tamanho() <= TAMANHO_RELEITURA)) {
            tamanhos.push_back(paginas.tamanho());
            partes.push_back(paginas.parte());
            ultimas.push_back(paginas.ultima_da_parte() ? 1 : 0);
            abertas.push_back(paginas.indice_aberta());
            querido += paginas.tamanho();
            paginas.avancar();
        }
        if (querido == 0)
            return 0;
        destino.resize(qsizetype(querido)); // a lent buffer keeps its memory
        qint64 lidos = 0;
        while (lidos < querido) {
            const qint64 k = platform::ler(f, destino.data() + lidos, querido - lidos);
            if (k < 0)
                leitura_falhou = true;
            if (k <= 0)
                break;
            lidos += k;
        }
        return lidos == querido ? querido : -1;
    };
    std::vector<qint64> tam_a, tam_p;
    std::vector<std::optional<size_t>> partes_a, partes_p;
    std::vector<char> ultimas_a, ultimas_p;
    std::vector<size_t> abertas_a, abertas_p;
    HashEvp soma(AlgoritmoHash::Sha256);
    qint64 n = ler(atual, tam_a, partes_a, ultimas_a, abertas_a);
    while (n > 0) {
        std::vector<QByteArray> resumos;
        qint64 n_proximo = 0;
        lado_a_lado([&] { resumos = resumos_das_paginas(atual.constData(), tam_a); },
                    [&] { n_proximo = ler(proximo, tam_p, partes_p, ultimas_p, abertas_p); });
        for (size_t i = 0; i < resumos.size(); ++i) {
            if (!partes_a[i]) {
                if (abertas_a[i] >= d.paginas_abertas.size() || resumos[i] != d.paginas_abertas[abertas_a[i]]) {
                    erro = TEXTO_RELEITURA;
                    return false;
                }
                continue;
            }
            soma.adicionar(resumos[i]);
            if (ultimas_a[i]) {
                const bool igual = soma.resultado() == d.forcadas[*partes_a[i]].resumo;
                soma.reiniciar();
                if (!igual) {
                    erro = TEXTO_RELEITURA;
                    return false;
                }
            }
        }
        if (bomba)
            bomba();
        std::swap(atual, proximo);
        std::swap(tam_a, tam_p);
        std::swap(partes_a, partes_p);
        std::swap(ultimas_a, ultimas_p);
        std::swap(abertas_a, abertas_p);
        n = n_proximo;
    }
    if (leitura_falhou) {
        erro = QStringLiteral("The written bytes could not be read back (%1).").arg(f.errorString());
        return false;
    }
    if (n < 0 || !paginas.fim()) {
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
        return QStringLiteral("\"%1\" is in use by another program (Thunderbird is probably still open and locking "
                              "the file)")
            .arg(nome);
    case platform::CausaFalha::nao_e_arquivo:
        return platform::eh_pasta(caminho)
                   ? QStringLiteral("\"%1\" is a folder, not a mail file").arg(nome)
                   : QStringLiteral("\"%1\" is not a regular file (a pipe, a device or a socket)").arg(nome);
    case platform::CausaFalha::nenhuma:
    case platform::CausaFalha::outro:
        break;
    }
    return r.erro.isEmpty() ? QStringLiteral("The write failed.") : r.erro;
}

AnexacaoVerificadaMbox::AnexacaoVerificadaMbox(bool registrar_intencao) : _registrar_intencao(registrar_intencao) {}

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
    _descricao = DescricaoAnexo();
    _aberto = 0;
    _aberto_forcado = false;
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
    _descricao.caminho = caminho;
    _descricao.id = _id;
    _descricao.tamanho = _antes;
    _descricao.crescimento_maximo = _crescimento_maximo;
    if (_registrar_intencao) {
        if (const ResultadoSimples r = _intencao.registrar(caminho, _id, _antes, _crescimento_maximo, true); !r) {
            _arquivo.close();
            return ResultadoSimples::falha(r.erro);
        }
    }
    return ResultadoSimples::sucesso({});
}

ResultadoSimples AnexacaoVerificadaMbox::escrever(QByteArrayView dados) {
    if (!_arquivo.isOpen())
        return ResultadoSimples::falha(QStringLiteral("The destination is not open."));
    // The record lists the unforced writes page by page: past its limit they are forced and summed up.
    while (!dados.isEmpty()) {
        if (_aberto >= LIMITE_TRECHO_ABERTO)
            if (const ResultadoSimples r = selar_trecho_aberto(); !r)
                return r;
        const qsizetype n = qsizetype(std::min<qint64>(dados.size(), LIMITE_TRECHO_ABERTO - _aberto));
        if (const ResultadoSimples r = escrever_trecho(dados.first(n)); !r)
            return r;
        dados = dados.sliced(n);
    }
    return ResultadoSimples::sucesso({});
}

ResultadoSimples AnexacaoVerificadaMbox::selar_trecho_aberto() {
    if (_descricao.trechos_abertos.empty())
        return ResultadoSimples::sucesso({});
    if (!_aberto_forcado)
        if (const platform::ResultadoArquivo r = platform::forcar_para_disco(_arquivo); !r)
            return falhar(texto_falha_escrita(r, _caminho));
    _descricao.selar_trechos_abertos();
    _aberto = 0;
    _aberto_forcado = false;
    return ResultadoSimples::sucesso({});
}

ResultadoSimples AnexacaoVerificadaMbox::escrever_trecho(QByteArrayView dados) {
    const qint64 inicio = _antes + _escritos;
    const std::vector<qint64> paginas = paginas_do_trecho(inicio, dados.size());
    std::vector<QByteArray> resumos;
    try {
        resumos = resumos_das_paginas(dados.constData(), paginas);
    } catch (const std::exception &e) {
        return falhar(QString::fromLocal8Bit(e.what()));
    }
    if (_descricao.tamanho_primeira == 0) {
        _descricao.tamanho_primeira = paginas.front();
        _descricao.resumo_primeira = resumos.front();
    }
    _descricao.trechos_abertos.push_back(dados.size());
    _descricao.paginas_abertas.insert(_descricao.paginas_abertas.end(), resumos.begin(), resumos.end());
    _aberto += dados.size();
    _aberto_forcado = false;
    // Said before it is written: a kill at any moment leaves only bytes the record describes.
    if (_registrar_intencao)
        if (const ResultadoSimples r = _intencao.atualizar(_descricao); !r)
            return falhar(r.erro);
    // Pieces end on page boundaries (where a write cut short ends), a few hundred KiB each:
    // the system takes one huge write far more slowly.
    platform::ResultadoArquivo r = platform::ResultadoArquivo::sucesso();
    qsizetype feito = 0;
    for (size_t i = 0; r && i < paginas.size();) {
        qint64 n = 0;
        while (i < paginas.size() && (n == 0 || n + paginas[i] <= PEDACO_ESCRITA))
            n += paginas[i++];
        r = platform::escrever_tudo(_arquivo, dados.constData() + feito, n);
        if (!r && r.causa == platform::CausaFalha::sem_espaco && _previstos > 0)
            r.necessario = std::max(r.necessario, _previstos - _escritos - feito);
        feito += qsizetype(n);
    }
    if (!r)
        return falhar(texto_falha_escrita(r, _caminho));
    // The device is set to work on what earlier writes left, some megabytes at a time: the
    // final force then has little left to wait for.
    if (const qint64 pedir = _escritos - _gravacao_pedida; pedir >= PEDIDO_GRAVACAO) {
        platform::comecar_gravacao_em_disco(_arquivo.handle(), _antes + _gravacao_pedida, pedir);
        _gravacao_pedida += pedir;
    }
    _escritos += dados.size();
    return ResultadoSimples::sucesso({});
}

ResultadoSimples AnexacaoVerificadaMbox::forcar() {
    if (!_arquivo.isOpen())
        return ResultadoSimples::falha(QStringLiteral("The destination is not open."));
    if (const platform::ResultadoArquivo r = platform::forcar_para_disco(_arquivo); !r)
        return falhar(texto_falha_escrita(r, _caminho));
    _aberto_forcado = true;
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
        if (!reler_e_comparar(leitura, _antes, _descricao, bomba, erro, b.atual, b.proximo))
            return falhar(erro);
    } catch (const std::exception &e) {
        return falhar(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        // A cancel from the pump: what is forced to disk stays, as the caller's contract says.
        manter_sem_prova();
        throw;
    }
    _arquivo.close();
    // Proven: the record goes (a move's copy keeps it, provisional, until its source is
    // rewritten). A record that cannot go, or not become provisional, would have the next run
    // cut this append, so the append is then given up now, while the caller still knows.
    const bool provisoria = _provisoria && _escritos > 0;
    const ResultadoSimples r = provisoria ? _intencao.tornar_provisoria(_descricao, *_provisoria) : _intencao.remover();
    if (!r) {
        bool cortado = false;
        platform::ArquivoNativo f(_caminho);
        if (f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered)) {
            if (const auto id = platform::identidade_aberto(f); id && *id == _id)
                cortado = static_cast<bool>(platform::truncar_aberto(f, _antes));
        }
        // Cut back, the record has nothing left to stand for; else it stays for the next run.
        if (provisoria && cortado)
            _intencao.remover();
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
