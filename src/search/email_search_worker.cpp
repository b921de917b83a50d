#include "search/email_search_worker.h"

#include "mailstore/corpo_e_anexos.h"
#include "mailstore/dates.h"
#include "mailstore/filtro_rapido_corpo.h"
#include "mailstore/gmime_util.h"
#include "mailstore/mbox_scanner.h"
#include "mailstore/naming.h"
#include "mailstore/nomes_ignorados.h"
#include "mailstore/palavras_codificadas.h"
#include "mailstore/percurso_pastas.h"
#include "platform/file_copier.h"
#include "platform/file_ops.h"
#include "platform/nomes_nativos.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <thread>

#include <exception>

namespace {

// The name as the log shows it: the display name of a standard folder, any other name unchanged.
QString nome_exibicao(const QString &nome) {
    return platform::nome_para_exibir(traduzir_nome_padrao(nome));
}

// The last component of a path; the whole path when it has none (a root, a trailing separator).
QString nome_base(const QString &caminho) {
    const qsizetype i = qMax(caminho.lastIndexOf(QLatin1Char('/')), caminho.lastIndexOf(QLatin1Char('\\')));
    const QString base = caminho.mid(i + 1);
    return base.isEmpty() ? caminho : base;
}

// Joined with the host's separator, so that paths shown and handed on keep one style.
QString juntar(const QString &pasta, const QString &nome) {
    if (pasta.endsWith(QLatin1Char('/')) || pasta.endsWith(QLatin1Char('\\')))
        return pasta + nome;
    return pasta + QDir::separator() + nome;
}

} // namespace

const QSet<QString> &EmailSearchWorker::PASTAS_IGNORADAS() {
    return PASTAS_IGNORADAS_BUSCA;
}

const QStringList &EmailSearchWorker::SUFIXOS_IGNORADOS() {
    return SUFIXOS_IGNORADOS_VARREDURA;
}

EmailSearchWorker::EmailSearchWorker(const QStringList &target_profiles_, const SearchFilters &filters_)
    : WorkerThread(nullptr), target_profiles(target_profiles_), filters(filters_), _preparados(filters_),
      _threads_avaliacao(qBound(1, QThread::idealThreadCount(), 4)) {
    qRegisterMetaType<FoundEmail>("FoundEmail");
}

EmailSearchWorker::~EmailSearchWorker() {
    // A running thread is never destroyed under its feet.
    if (isRunning()) {
        stop();
        wait();
    }
}

void EmailSearchWorker::run() {
    // An error outside one file ends the walk; the finished signal still comes.
    executar_protegido([this] { _executar(); });
    if (_fim.falhou())
        Q_EMIT log_signal(QStringLiteral("⚠️ Unexpected error in the search: ") + _fim.causa);
    Q_EMIT finished_signal(total_found);
}

void EmailSearchWorker::_executar() {
    // The members are what this run searches, also when a starter set them after construction.
    _preparados = FiltrosPreparados(filters);
    total_found = 0;
    mensagens_lidas = 0;
    bytes_lidos = 0;
    nao_lidos = 0;
    // What could not be read is said at the end too, so a short list of results is never taken
    // for a whole search.
    const auto resumo = qScopeGuard([this] {
        if (nao_lidos > 0 && !is_cancelled())
            Q_EMIT log_signal(QStringLiteral("⚠️ The search is incomplete: %1 message(s) or file(s) could not be "
                                             "read and were not searched (see above).")
                                  .arg(nao_lidos));
    });
    for (const QString &alvo : target_profiles) {
        if (is_cancelled())
            break;
        const QFileInfo info(alvo);
        if (const platform::EstadoArquivo e = platform::estado_arquivo(alvo); e.eh_arquivo) {
            if (e.tamanho > 0) {
                Q_EMIT log_signal(QStringLiteral("⏳ Reading message database: ") + nome_exibicao(info.fileName()) +
                                  QStringLiteral("..."));
                _processar_arquivo_busca(alvo, alvo);
            }
            continue;
        }
        QStringList raizes;
        for (const char *nome : {"Mail", "ImapMail"}) {
            const QString raiz = juntar(alvo, QString::fromLatin1(nome));
            if (platform::eh_pasta(raiz))
                raizes << raiz;
        }
        if (raizes.isEmpty()) {
            Q_EMIT log_signal(QStringLiteral("⚠️ No 'Mail' or 'ImapMail' folder found in:\n-> ") +
                              platform::nome_para_exibir(alvo) +
                              QStringLiteral("\nI'll scan the whole profile just in case..."));
            raizes << alvo;
        }
        // A folder or file of the profile that a link makes reachable from both its Mail and
        // its ImapMail is read once: read twice, its messages would be found, and exported, twice.
        mailstore::VisitasPorIdentidade visitas;
        for (const QString &raiz : raizes) {
            if (platform::eh_pasta(raiz))
                _percorrer_raiz(raiz, alvo, visitas);
        }
    }
}

// Walks one root top-down: a folder's own files before its sub-folders, each
// sub-folder walked whole before the next, in the order the file system lists
// them; links are followed as Thunderbird follows them, each real file and
// folder read once.
void EmailSearchWorker::_percorrer_raiz(const QString &raiz, const QString &profile,
                                        mailstore::VisitasPorIdentidade &visitas) {
    mailstore::VisitaPastas v;
    v.parar = [this] { return is_cancelled(); };
    v.entrar = [](const QString &, const QString &nome) { return !PASTAS_IGNORADAS().contains(nome.toLower()); };
    v.pasta = [this](const QString &pasta) {
        Q_EMIT log_signal(QStringLiteral("📂 Scanning folder: ") + nome_exibicao(nome_base(pasta)));
    };
    v.arquivo = [&](const QString &caminho) {
        const QString nome = nome_base(caminho);
        for (const QString &sufixo : SUFIXOS_IGNORADOS())
            if (nome.endsWith(sufixo, Qt::CaseSensitive))
                return;
        // A file gone or unreadable since the listing has no size and is passed over.
        if (platform::estado_arquivo(caminho).tamanho <= 0)
            return;
        Q_EMIT log_signal(QStringLiteral("⏳ Reading message database: ") + nome_exibicao(nome) + QStringLiteral("..."));
        _processar_arquivo_busca(caminho, profile);
    };
    // A folder that cannot be listed is passed over quietly; a link to nowhere is told.
    v.ilegivel = [this](const QString &caminho, const QString &motivo) {
        if (motivo == mailstore::MOTIVO_LINK_PENDENTE)
            Q_EMIT log_signal(mailstore::linha_link_pendente(caminho));
    };
    v.log = [this](const QString &linha) { Q_EMIT log_signal(linha); };
    mailstore::percorrer_pastas(raiz, v, visitas);
}

ResultadoSimples EmailSearchWorker::_iter_mensagens_mbox(const QString &caminho_arquivo, const CallbackPeca &peca,
                                                         qint64 tamanho_bloco) {
    try {
        mailstore::LeitorMensagensMbox leitor(caminho_arquivo, tamanho_bloco, [this] { return is_cancelled(); });
        if (limite_mensagem > 0)
            leitor.limitar_mensagem(limite_mensagem);
        mailstore::MensagemMbox m;
        while (leitor.proxima(m)) {
            if (is_cancelled())
                break;
            if (m.cortada) {
                ++nao_lidos;
                Q_EMIT log_signal(QStringLiteral("⚠️ A message of %1 MB in '%2' (at byte %3) is larger than the "
                                                 "search reads (%4 MB); it was skipped.")
                                      .arg(m.faixa.tamanho() / (1024 * 1024))
                                      .arg(QDir::toNativeSeparators(platform::nome_para_exibir(caminho_arquivo)))
                                      .arg(m.faixa.inicio)
                                      .arg(limite_mensagem / (1024 * 1024)));
                continue;
            }
            if (mailstore::eh_em_branco(m.bytes))
                continue;
            // The bytes stay valid until the next read: wrap them without copying.
            const QByteArray bytes = QByteArray::fromRawData(m.bytes.data(), m.bytes.size());
            if (!peca(m.faixa.inicio, bytes))
                break;
        }
    } catch (const mailstore::ErroArquivoMbox &e) {
        return ResultadoSimples::falha(e.motivo());
    }
    return ResultadoSimples::sucesso({});
}

struct EmailSearchWorker::LoteEmVoo {
    struct Avaliacao {
        std::optional<FoundEmail> achado;
        bool erro = false;
    };
    std::vector<PecaLote> pecas;
    qint64 bytes = 0;
    std::vector<Avaliacao> resultados;
    std::atomic<size_t> proxima{0};
    std::atomic<bool> abandonado{false};
    std::vector<std::thread> threads;
    // A batch is never dropped under its helpers' feet.
    ~LoteEmVoo() {
        abandonado = true;
        for (std::thread &t : threads)
            if (t.joinable())
                t.join();
    }
};

void EmailSearchWorker::_processar_arquivo_busca(const QString &mbox_path, const QString &profile) {
    // Messages are read in file order and gathered in small batches; while helper
    // threads parse and test one batch, this thread reads the next. The matches are
    // reported one by one, in file order, testing the cancel flag before each. Any
    // error ends this file silently; what was reported from it stays reported.
    std::unique_ptr<LoteEmVoo> em_voo;
    auto enchendo = std::make_unique<LoteEmVoo>();
    bool continuar = true;
    auto concluir_em_voo = [&] {
        if (em_voo && continuar)
            continuar = _concluir_lote(*em_voo, mbox_path, profile);
        em_voo.reset();
    };
    // The batch being filled goes out, after the one in flight was reported.
    auto despachar = [&] {
        concluir_em_voo();
        if (continuar && !enchendo->pecas.empty()) {
            _iniciar_lote(*enchendo, mbox_path, profile);
            em_voo = std::move(enchendo);
        }
        enchendo = std::make_unique<LoteEmVoo>();
    };
    const auto nao_lido = [&](const QString &motivo) {
        ++nao_lidos;
        Q_EMIT log_signal(QStringLiteral("❌ '%1' could not be read to its end (%2); the messages after that point "
                                         "were not searched.")
                              .arg(QDir::toNativeSeparators(platform::nome_para_exibir(mbox_path)), motivo));
    };
    try {
        const ResultadoSimples lido = _iter_mensagens_mbox(mbox_path, [&](qint64 inicio, const QByteArray &bytes) {
            if (is_cancelled())
                return false;
            ++mensagens_lidas;
            bytes_lidos += bytes.size();
            // Messages whose raw Subject, From or To settle the filters are dropped here,
            // before they are copied and parsed.
            if (!_preparados.pode_passar_cabecalhos(bytes))
                return true;
            if (bytes.size() >= LOTE_MAX_BYTES) {
                // A large message is tested alone, straight from the reader's buffer
                // (valid until the next read), instead of being copied once more.
                despachar();
                concluir_em_voo();
                if (continuar) {
                    LoteEmVoo so;
                    so.pecas.push_back(PecaLote{inicio, bytes});
                    continuar = _concluir_lote(so, mbox_path, profile);
                }
                return continuar;
            }
            enchendo->pecas.push_back(PecaLote{inicio, QByteArray(bytes.constData(), bytes.size())});
            enchendo->bytes += bytes.size();
            if (qsizetype(enchendo->pecas.size()) >= LOTE_MAX_MENSAGENS || enchendo->bytes >= LOTE_MAX_BYTES)
                despachar();
            return continuar;
        });
        // The pieces read before the end of the file (or before a failed read).
        despachar();
        concluir_em_voo();
        if (!lido)
            nao_lido(lido.erro);
        else if (_falhou_mensagem)
            nao_lido(QStringLiteral("a message could not be read or decoded"));
    } catch (const std::bad_alloc &) {
        nao_lido(QStringLiteral("not enough memory"));
    } catch (const std::exception &e) {
        nao_lido(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        nao_lido(QStringLiteral("unexpected error"));
    }
    _falhou_mensagem = false;
}

std::thread EmailSearchWorker::_iniciar_ajudante(std::function<void()> trabalho) {
    return std::thread(std::move(trabalho));
}

void EmailSearchWorker::_trabalhar(LoteEmVoo &lote, const QString &mbox_path, const QString &profile) const {
    for (size_t i = lote.proxima++; i < lote.pecas.size(); i = lote.proxima++) {
        if (is_cancelled() || lote.abandonado)
            return;
        try {
            lote.resultados[i].achado =
                _avaliar_mensagem(mbox_path, profile, lote.pecas[i].inicio, lote.pecas[i].bytes);
        } catch (...) {
            lote.resultados[i].erro = true;
        }
    }
}

void EmailSearchWorker::_iniciar_lote(LoteEmVoo &lote, const QString &mbox_path, const QString &profile) {
    lote.resultados.resize(lote.pecas.size());
    const size_t ajudantes = std::min<size_t>(size_t(std::max(0, _threads_avaliacao - 1)), lote.pecas.size());
    lote.threads.reserve(ajudantes);
    // A helper that cannot be started leaves its share to the others (this thread
    // at least, when it concludes the batch).
    for (size_t k = 0; k < ajudantes; ++k) {
        try {
            lote.threads.push_back(
                _iniciar_ajudante([this, &lote, &mbox_path, &profile] { _trabalhar(lote, mbox_path, profile); }));
        } catch (...) {
            break;
        }
    }
}

bool EmailSearchWorker::_concluir_lote(LoteEmVoo &lote, const QString &mbox_path, const QString &profile) {
    lote.resultados.resize(lote.pecas.size());
    _trabalhar(lote, mbox_path, profile);
    for (std::thread &t : lote.threads)
        t.join();
    lote.threads.clear();
    for (LoteEmVoo::Avaliacao &r : lote.resultados) {
        if (is_cancelled())
            return false;
        if (r.erro) {
            _falhou_mensagem = true;
            return false;
        }
        if (r.achado) {
            total_found += 1;
            Q_EMIT email_found_signal(*r.achado);
        }
    }
    return true;
}

std::optional<FoundEmail> EmailSearchWorker::_avaliar_mensagem(const QString &mbox_path, const QString &profile,
                                                               qint64 inicio, const QByteArray &bytes) const {
    // Cheap tests first: plain ASCII mail whose bytes lack a body word; date and the
    // three headers read only the header block; the MIME tree is parsed once, only
    // for messages that pass them.
    if (_preparados.tem_corpo() && !corpo_pode_conter_palavras(bytes, _preparados.palavras_corpo))
        return std::nullopt;
    const RawMessage msg(bytes);
    const QString date_str = msg.header(u"Date");
    if (!_preparados.passa_data(date_str))
        return std::nullopt;
    const QString subject = decode_mime_words(msg.header(u"Subject"));
    const QString from_addr = decode_mime_words(msg.header(u"From"));
    const QString to_addr = decode_mime_words(msg.header(u"To"));
    if (!_preparados.passa_cabecalhos(subject, from_addr, to_addr))
        return std::nullopt;

    // A plain single part needs no MIME parse for its body, and has no attachment; nor has a
    // message whose Content-Type cannot make it a container. The parse is made only when the
    // body or the attachment mark needs it.
    const std::optional<ParteUnicaSimples> unica = parte_unica_simples(msg);
    const bool so_cabecalho = !unica && msg.so_cabecalho();
    const bool sem_partes = unica || so_cabecalho || (!_preparados.tem_corpo() && !msg.talvez_multipart());
    const std::vector<MessagePart> partes = sem_partes ? std::vector<MessagePart>() : msg.walk();
    if (_preparados.tem_corpo()) {
        // A header that never ends has an empty body, where no word is.
        if (so_cabecalho)
            return std::nullopt;
        // The body is tested piece by piece: its text is never held whole, unless it holds tags.
        const std::optional<bool> em_pedacos =
            _preparados.passa_corpo_em_pedacos([&](const std::function<bool(const QString &)> &pedaco) {
                if (unica)
                    gmime::decodificar_charset_em_pedacos(unica->conteudo, unica->charset,
                                                          FiltrosPreparados::PEDACO_CORPO, pedaco);
                else
                    extract_email_body_em_pedacos(partes, FiltrosPreparados::PEDACO_CORPO, pedaco);
            });
        if (!(em_pedacos ? *em_pedacos
                         : _preparados.passa_corpo(unica ? extract_email_body(*unica) : extract_email_body(partes))))
            return std::nullopt;
    }

    auto origem = std::make_shared<const OrigemMensagem>(OrigemMensagem::do_arquivo(mbox_path, inicio, bytes));
    EmailData dados;
    dados.subject = subject;
    dados.from = from_addr;
    dados.to = to_addr;
    dados.date = format_email_date_with_time(date_str);
    dados.profile = profile;
    dados.caminho = mbox_path;
    dados.body = CorpoEmail(origem);
    dados.has_attachment = !sem_partes && mensagem_tem_anexo_real(partes);
    return FoundEmail(std::move(dados), std::move(origem));
}
