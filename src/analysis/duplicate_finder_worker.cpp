/*
 * Finds mail that occurs more than once across the chosen profiles or files. A first pass reads
 * the headers of each mbox and keeps only a small digest and position per message. _agrupar then
 * sorts the digests, reads again just the headers whose digests repeat, compares the full keys and
 * emits one signal per group, copies in date order. Both passes build keys with chave_dos_valores,
 * and _arquivos ties them together: records hold an index into it, and its stored file state shows
 * whether a file changed in between.
 */
#include "analysis/duplicate_finder_worker.h"

#include "analysis/data_forma_usual.h"
#include "analysis/passada_cabecalhos.h"
#include "analysis/varredura_correio.h"
#include "mailstore/dates.h"
#include "mailstore/hash.h"
#include "mailstore/mbox_headers.h"
#include "mailstore/mbox_stream.h"
#include "mailstore/naming.h"
#include "mailstore/nomes_ignorados.h"
#include "mailstore/palavras_codificadas.h"
#include "platform/file_copier.h"
#include "platform/file_ops.h"
#include "platform/nomes_nativos.h"
#include "platform/winpath.h"
#include "profiles/local_folders_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHashFunctions>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The UTF-8 bytes of a text, characters UTF-8 cannot encode (lone surrogates) left out.
QByteArray utf8_sem_invalidos(const QString &s) {
    // A surrogate pair is copied as a unit, and the inner ++i steps over its second half so that
    // it is not met again as a lone one.
    QString limpo;
    limpo.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            limpo.append(c);
            limpo.append(s.at(++i));
        } else if (!c.isSurrogate()) {
            limpo.append(c);
        }
    }
    return limpo.toUtf8();
}

// This order fixes the slots of the v arrays below: 0 Message-ID, 1 Subject, 2 From, 3 Date.
// Changing it means changing textos_chave, chave_dos_valores and ler_membro too.
const QByteArrayView CAMPOS_CHAVE_BRUTOS[4] = {"message-id", "subject", "from", "date"};

// A fixed-size stand-in for a key during the scan. Equal keys give equal digests;
// the rare unequal keys that share one are told apart when the group is built.
struct Digesto {
    quint64 a = 0, b = 0;
    friend bool operator==(const Digesto &, const Digesto &) = default;
};

// The same bytes are hashed under two seeds, so two different keys must collide in both halves to
// share a digest.
Digesto digerir(const std::string &chave) {
    return {quint64(qHashBits(chave.data(), chave.size(), 0x9e3779b97f4a7c15ull)),
            quint64(qHashBits(chave.data(), chave.size(), 0xc2b2ae3d27d4eb4full))};
}

// The bytes that decide a key: 'm' and the lower-cased Message-ID, or 'h' and the text
// the "heur::" digest covers; none for a message without a key.
std::optional<std::pair<char, QByteArray>> chave_canonica(const QString &message_id, const QString &from,
                                                          const QString &subject, const QString &date) {
    // A Message-ID that is not blank decides the key alone; the other three fields count only
    // without one.
    const QString mid = message_id.trimmed();
    if (!mid.isEmpty())
        return std::pair<char, QByteArray>('m', mid.toLower().toUtf8());
    const QString s = subject.trimmed().toLower();
    const QString d = date.trimmed();
    // Mail without any of the three would all share one key: unrelated messages, never copies.
    if (from.trimmed().isEmpty() && s.isEmpty() && d.isEmpty())
        return std::nullopt;
    return std::pair<char, QByteArray>('h', utf8_sem_invalidos(from.toLower() + u'|' + s + u'|' + d));
}

bool so_ascii(QByteArrayView v) {
    for (const char c : v)
        if (uchar(c) >= 0x80)
            return false;
    return true;
}

// The value with ASCII blanks at both ends dropped (what QString::trimmed drops from ASCII).
QByteArrayView aparar(QByteArrayView v) {
    // The result is a view into the same bytes, so it lives no longer than they do. A value of
    // blanks only ends with a == b and gives an empty view.
    qsizetype a = 0, b = v.size();
    while (a < b && mailstore::eh_espaco_ascii(uchar(v[a])))
        ++a;
    while (b > a && mailstore::eh_espaco_ascii(uchar(v[b - 1])))
        --b;
    return v.sliced(a, b - a);
}

void juntar_minusculas(std::string &saida, QByteArrayView v) {
    // The string grows once and is then filled from its old end, so what it already held stays in
    // front.
    const size_t de = saida.size();
    saida.resize(de + size_t(v.size()));
    char *q = saida.data() + de;
    for (const char c : v)
        *q++ = c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

// Whether "=?" (what may open an encoded word) occurs in the value.
bool pode_ter_palavra_codificada(QByteArrayView v) {
    // memchr jumps from one '=' to the next. In "a=b=?utf-8" the first is followed by 'b' and
    // skipped, the second by '?' and matches; a '=' as the last byte does not count.
    const char *p = v.data();
    const char *fim = p + v.size();
    while (p < fim) {
        const void *q = std::memchr(p, '=', size_t(fim - p));
        if (!q)
            return false;
        p = static_cast<const char *>(q) + 1;
        if (p < fim && *p == '?')
            return true;
    }
    return false;
}

// The raw header values of one message as QString texts, decoded where the key decodes them.
struct TextosChave {
    QString message_id, subject, from, date;
};
// Latin-1 maps each byte to one character, so nothing is lost before the encoded words are
// decoded. Only Subject and From are decoded; an absent field becomes a null text.
TextosChave textos_chave(const QByteArrayView *v) {
    const auto texto = [](QByteArrayView b) { return b.isNull() ? QString() : QString::fromLatin1(b); };
    return {texto(v[0]), decode_mime_words(texto(v[1])), decode_mime_words(texto(v[2])), texto(v[3])};
}

// The bytes that decide a message's key from its raw values (Message-ID, Subject,
// From, Date), with the kind of key first ('m' or 'h'); false for a message without
// a key. Plain ASCII without encoded words, the usual case, is read as bytes: it
// decodes to itself, and its lower case is ASCII's.
bool chave_dos_valores(const QByteArrayView *v, std::string &saida) {
    const QByteArrayView mid = v[0], subject = v[1], from = v[2], date = v[3];
    saida.clear();
    // The byte path is taken only where it gives what chave_canonica would give. A Message-ID with
    // bytes above 0x7F goes to the text path, since trimming and lower-casing it needs more than
    // the ASCII rules.
    if (so_ascii(mid)) {
        const QByteArrayView m = aparar(mid);
        if (!m.isEmpty()) {
            saida.push_back('m');
            juntar_minusculas(saida, m);
            return true;
        }
        // With no Message-ID the other three fields decide, so each must be plain. Only Subject
        // and From are searched for encoded words, because textos_chave decodes no other field.
        if (so_ascii(subject) && so_ascii(from) && so_ascii(date) && !pode_ter_palavra_codificada(subject) &&
            !pode_ter_palavra_codificada(from)) {
            const QByteArrayView s = aparar(subject), d = aparar(date);
            if (aparar(from).isEmpty() && s.isEmpty() && d.isEmpty())
                return false;
            saida.push_back('h');
            juntar_minusculas(saida, from);
            saida.push_back('|');
            juntar_minusculas(saida, s);
            saida.push_back('|');
            saida.append(d.data(), size_t(d.size()));
            return true;
        }
    }
    // saida is still empty here, since the branches above that write to it also return.
    const TextosChave t = textos_chave(v);
    const auto c = chave_canonica(t.message_id, t.from, t.subject, t.date);
    if (!c)
        return false;
    saida.push_back(c->first);
    saida.append(c->second.constData(), size_t(c->second.size()));
    return true;
}

// Most bytes of group members' headers read again in one step (a single member's
// header may take more).
constexpr qint64 JANELA_RELEITURA = 1048576;

} // namespace

// Gives the key as text: a Message-ID stays readable after "mid::", while the other fields are
// folded into a SHA-1 in hex after "heur::".
std::optional<AssinaturaDuplicata> assinatura_duplicata(const QString &message_id, const QString &from,
                                                        const QString &subject, const QString &date) {
    // The same bytes the finder groups by, written as the key's text.
    const auto c = chave_canonica(message_id, from, subject, date);
    if (!c)
        return std::nullopt;
    if (c->first == 'm')
        return QStringLiteral("mid::") + QString::fromUtf8(c->second);
    return QStringLiteral("heur::") + QString::fromLatin1(mailstore::sha1(c->second).toHex());
}

// Every message read, in scan order: the digest of its key and where it lies.
struct DuplicateFinderWorker::Assinaturas {
    // One record is kept per message with a key, so it stays small: arquivo is an index into
    // _arquivos, and the header texts are left in the file to be read again if needed.
    struct Registro {
        Digesto digesto;
        qint64 inicio = 0, fim = 0;
        qint64 indice = 0;
        qint32 arquivo = 0;
        quint32 alcance = 0; // leading bytes that hold its key fields
    };
    std::vector<Registro> registros;
};

DuplicateFinderWorker::DuplicateFinderWorker(QStringList alvos, QObject *parent)
    : WorkerThread(parent), target_profiles(std::move(alvos)) {
    // A steady clock in seconds never runs backwards, so a change of the system time cannot hold
    // up the progress messages that _avisar spaces out with it.
    relogio = [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); };
}

void DuplicateFinderWorker::run() {
    // The end is sent once the outcome is set: the page reads it in its end slot.
    std::pair<int, int> totais{0, 0};
    // If _executar throws, the assignment does not happen and totais stays at 0 and 0.
    executar_protegido([&] { totais = _executar(); });
    if (_fim.falhou())
        Q_EMIT log_signal(QStringLiteral("⚠️ Unexpected error in the duplicate search: ") + _fim.causa);
    Q_EMIT finished_signal(totais.first, totais.second);
}

// Counts the failure in _nao_lidos as well as logging it, so a notice that is not a failure must
// use log_signal directly.
void DuplicateFinderWorker::_falha_leitura(const QString &nome, const QString &motivo) {
    ++_nao_lidos;
    Q_EMIT log_signal(QStringLiteral("⚠️ Error reading ") + nome + QStringLiteral(": ") + motivo);
}

// Walks the targets, fills assinaturas and the list _arquivos, then groups. A target may be a
// single file or a folder tree; what is neither is passed over.
std::pair<int, int> DuplicateFinderWorker::_executar() {
    Assinaturas assinaturas;
    // Shared by the whole run rather than made per target, so that targets that overlap do not
    // have a file scanned twice and its messages reported as copies of themselves.
    analysis::ArquivosJaLidos ja_lidos;
    const auto parar = [this] { return is_cancelled(); };

    for (const QString &alvo : target_profiles) {
        if (is_cancelled())
            break;
        const QFileInfo fi(alvo);
        // A file named as a target is taken at its word: neither the extension list nor
        // _parece_mbox is applied to it, unlike files found while walking a folder.
        if (platform::estado_arquivo(alvo).eh_arquivo) {
            const platform::EstadoArquivo estado = platform::estado_arquivo(alvo);
            if (!estado.existe)
                _falha_leitura(descrever_pasta_thunderbird(alvo, QStringLiteral("/")),
                               analysis::MOTIVO_TAMANHO_ILEGIVEL);
            else if (estado.tamanho > 0 && ja_lidos.primeira_vez(alvo))
                _processar_arquivo(alvo, fi.absolutePath(), assinaturas);
            continue;
        }
        if (!platform::eh_pasta(alvo))
            continue;
        for (const QString &pasta : analysis::pastas_de_correio(alvo)) {
            analysis::VisitaCorreio visita;
            visita.parar = parar;
            visita.log = [this](const QString &linha) { Q_EMIT log_signal(linha); };
            // Something that is not a regular file is only logged as skipped; other reasons go
            // through _falha_leitura and count as unread.
            visita.ilegivel = [&](const QString &caminho, const QString &motivo) {
                if (motivo == analysis::MOTIVO_NAO_REGULAR)
                    Q_EMIT log_signal(QStringLiteral("⚠️ Skipped ") + caminho + QStringLiteral(": ") + motivo);
                else
                    _falha_leitura(caminho, motivo);
            };
            visita.arquivo = [&](const QString &caminho) {
                const QString nome = QFileInfo(caminho).fileName().toLower();
                for (const QString &ext : EXTENSOES_NAO_MBOX)
                    if (nome.endsWith(ext))
                        return;
                const platform::EstadoArquivo estado = platform::estado_arquivo(caminho);
                if (!estado.existe) {
                    _falha_leitura(descrever_pasta_thunderbird(caminho, QStringLiteral("/")),
                                   analysis::MOTIVO_TAMANHO_ILEGIVEL);
                    return;
                }
                // The cheap tests come first, and _parece_mbox opens the file only when the name
                // and size have passed. ja_lidos is asked last, so only files about to be scanned
                // are entered there.
                if (estado.tamanho == 0 || !_parece_mbox(caminho))
                    return;
                if (ja_lidos.primeira_vez(caminho))
                    _processar_arquivo(caminho, alvo, assinaturas);
            };
            analysis::percorrer_pasta_de_correio(pasta, visita);
        }
    }

    // Also reached after a cancel; _agrupar checks the flag itself at each stage and then returns
    // with what it has counted.
    return _agrupar(assinaturas);
}

// Works in four stages: sort the digests to find runs of two or more, read those members' headers
// again in file order, drop the members of files that failed or changed, then split each run by
// full key and emit the groups. It empties assinaturas on the way, so the caller cannot use the
// records afterwards. The totals returned are the number of groups and the number of copies beyond
// the first in each.
std::pair<int, int> DuplicateFinderWorker::_agrupar(Assinaturas &assinaturas) {
    // The records of the keys that two or more messages share; everything else is let go.
    struct Membro {
        // lido stays false until the second read has filled the texts and the key; members still
        // false are left out of the groups.
        qint64 inicio = 0, fim = 0, indice = 0;
        qint32 arquivo = 0;
        quint32 alcance = 0;
        bool lido = false;
        QString subject, from, date_str;
        std::string chave;
    };
    std::vector<Membro> membros;
    std::vector<std::pair<size_t, size_t>> candidatos; // [first, last) of membros, keys in the order first met
    if (!is_cancelled()) {
        // Equal digests side by side, each run in scan order; the runs then in the order first met.
        struct Posicao {
            Digesto d;
            quint32 registro;
        };
        // A count per slice of the digests first: only messages whose slice holds two or more
        // can have a copy, and only those are sorted.
        std::vector<quint8> contagem(size_t(1) << 22, 0);
        // The size is a power of two, so the mask picks a slot from the low 22 bits of the digest:
        // 4194304 counters of one byte.
        const size_t mascara = contagem.size() - 1;
        for (const Assinaturas::Registro &r : assinaturas.registros) {
            quint8 &c = contagem[size_t(r.digesto.a) & mascara];
            // The count stops at 2, which is enough to tell and keeps a byte from wrapping round
            // to 0 on a key with hundreds of copies.
            c = quint8(std::min(2, c + 1));
        }
        std::vector<Posicao> ordem_digestos;
        // Different digests may share a slot and both pass; that costs some sorting but no false
        // group, as the runs below compare whole digests.
        for (size_t k = 0; k < assinaturas.registros.size(); ++k)
            if (contagem[size_t(assinaturas.registros[k].digesto.a) & mascara] >= 2)
                ordem_digestos.push_back({assinaturas.registros[k].digesto, quint32(k)});
        // Assigning an empty vector gives the memory back before the sort, which clear() would not
        // do.
        contagem = std::vector<quint8>();
        std::sort(ordem_digestos.begin(), ordem_digestos.end(), [](const Posicao &x, const Posicao &y) {
            return std::tie(x.d.a, x.d.b, x.registro) < std::tie(y.d.a, y.d.b, y.registro);
        });
        std::vector<std::pair<size_t, size_t>> corridas;
        // Digests A A B C C give the runs [0, 2) and [3, 5); B stands alone and is dropped.
        for (size_t k = 0; k < ordem_digestos.size();) {
            size_t j = k + 1;
            while (j < ordem_digestos.size() && ordem_digestos[j].d == ordem_digestos[k].d)
                ++j;
            if (j - k >= 2)
                corridas.emplace_back(k, j);
            k = j;
        }
        // Sorted by digest, the runs lie in an arbitrary order. Ordering them by their first
        // record makes group numbers follow the scan.
        std::sort(corridas.begin(), corridas.end(), [&](const auto &x, const auto &y) {
            return ordem_digestos[x.first].registro < ordem_digestos[y.first].registro;
        });
        size_t n_membros = 0;
        for (const auto &[de, ate] : corridas)
            n_membros += ate - de;
        membros.reserve(n_membros);
        for (const auto &[de, ate] : corridas) {
            const size_t primeiro = membros.size();
            for (size_t k = de; k < ate; ++k) {
                const Assinaturas::Registro &reg = assinaturas.registros[ordem_digestos[k].registro];
                Membro m;
                m.inicio = reg.inicio;
                m.fim = reg.fim;
                m.indice = reg.indice;
                m.arquivo = reg.arquivo;
                m.alcance = reg.alcance;
                membros.push_back(std::move(m));
            }
            candidatos.emplace_back(primeiro, membros.size());
        }
    }
    // What the later stages need is now in membros, so the full list of records is freed before
    // the headers are read.
    assinaturas = Assinaturas();

    // Their headers read again, file by file in file order, many per read.
    std::vector<size_t> ordem(membros.size());
    // ordem is a separate list of positions because candidatos refers to ranges of membros;
    // sorting membros itself would break those ranges.
    for (size_t k = 0; k < ordem.size(); ++k)
        ordem[k] = k;
    std::sort(ordem.begin(), ordem.end(), [&](size_t x, size_t y) {
        return std::tie(membros[x].arquivo, membros[x].inicio) < std::tie(membros[y].arquivo, membros[y].inicio);
    });
    // Receives the first alcance bytes of a message, which hold the key fields found in the first
    // pass, and rebuilds the full key from them. lido is set last, so a member whose key cannot be
    // built is never grouped.
    const auto ler_membro = [](Membro &m, QByteArrayView cab) {
        QByteArrayView v[4];
        analysis::primeiros_campos_brutos(cab, CAMPOS_CHAVE_BRUTOS, v, 4);
        if (!chave_dos_valores(v, m.chave))
            return;
        const auto texto = [](QByteArrayView b) { return b.isNull() ? QString() : QString::fromLatin1(b); };
        m.subject = decode_mime_words(texto(v[1]));
        if (m.subject.isEmpty())
            m.subject = QStringLiteral("(no subject)");
        m.from = decode_mime_words(texto(v[2]));
        m.date_str = texto(v[3]);
        m.lido = true;
    };
    // Only the bytes that held each member's key fields are wanted; members close
    // together share one read, and a few threads take the reads between them.
    struct Leitura {
        // One contiguous read of one file and the members it serves.
        qint32 arquivo = 0;
        qint64 inicio = 0, fim = 0;
        size_t de = 0, ate = 0; // [de, ate) of ordem
    };
    std::vector<Leitura> leituras;
    for (size_t i = 0; i < ordem.size();) {
        const Membro &m = membros[ordem[i]];
        qint64 fim = m.inicio + m.alcance;
        size_t j = i + 1;
        for (; j < ordem.size(); ++j) {
            const Membro &o = membros[ordem[j]];
            // The span is measured from the first member's start. With members at 0, 500000 and
            // 1048000 that each need 1000 bytes, the first two share a read; the third would end
            // at 1049000, past 1048576, and starts the next one.
            if (o.arquivo != m.arquivo || o.inicio + o.alcance - m.inicio > JANELA_RELEITURA)
                break;
            // Members are sorted by start, not by end, so the furthest end has to be kept.
            fim = std::max(fim, o.inicio + o.alcance);
        }
        leituras.push_back({m.arquivo, m.inicio, fim, i, j});
        i = j;
    }
    const QList<ArquivoLido> &arquivos = _arquivos;
    // One slot per file, holding the first error met. Threads touch it only under trava_erros;
    // membros needs no lock, because each member belongs to exactly one Leitura and so to one
    // thread.
    std::vector<std::optional<QString>> erro_do_arquivo(size_t(arquivos.size()));
    std::mutex trava_erros;
    std::atomic<size_t> proxima_leitura{0};
    // Run by each thread with its own file handle and buffer, so that no seek disturbs another
    // thread's read.
    const auto trabalhar = [&] {
        QFile f;
        qint32 aberto = -1;
        QByteArray janela;
        for (;;) {
            // The atomic step gives each read to one thread only; an index past the end means the
            // work is used up.
            const size_t k = proxima_leitura.fetch_add(1);
            if (k >= leituras.size() || is_cancelled())
                return;
            const Leitura &l = leituras[k];
            {
                // Once a file has failed, its members are discarded anyway, so its remaining reads
                // are skipped.
                const std::lock_guard<std::mutex> g(trava_erros);
                if (erro_do_arquivo[size_t(l.arquivo)])
                    continue;
            }
            const QString &caminho = arquivos.at(l.arquivo).caminho;
            try {
                if (aberto != l.arquivo) {
                    f.close();
                    // Cleared before opening, so that a failed open is not mistaken for an open
                    // file on a later read.
                    aberto = -1;
                    f.setFileName(caminho);
                    QString erro;
                    bool permissao = false;
                    if (!platform::abrir_arquivo_regular(f, QIODevice::Unbuffered, &erro, &permissao))
                        throw mailstore::ErroArquivoMbox(caminho, erro, permissao);
                    aberto = l.arquivo;
                }
                janela.resize(qsizetype(l.fim - l.inicio));
                if (!f.seek(l.inicio))
                    throw mailstore::ErroArquivoMbox(caminho, f.errorString());
                qint64 total = 0;
                // A read may return fewer bytes than asked for, so it is repeated until the window
                // is full. A 0 before that means the file is now shorter than it was in the first
                // pass.
                while (total < janela.size()) {
                    const qint64 n = platform::ler(f, janela.data() + total, janela.size() - total);
                    if (n < 0)
                        throw mailstore::ErroArquivoMbox(caminho, f.errorString());
                    if (n == 0)
                        throw mailstore::ErroArquivoMbox(caminho,
                                                         QStringLiteral("The file changed while it was being read."));
                    total += n;
                }
                for (size_t i = l.de; i < l.ate; ++i) {
                    Membro &x = membros[ordem[i]];
                    // Positions in the window are relative to its start: for a read that begins at
                    // 5000, a member at 5600 with alcance 300 uses bytes 600 to 899.
                    ler_membro(x, QByteArrayView(janela.constData() + (x.inicio - l.inicio), qsizetype(x.alcance)));
                }
            } catch (const mailstore::ErroArquivoMbox &e) {
                const std::lock_guard<std::mutex> g(trava_erros);
                if (!erro_do_arquivo[size_t(l.arquivo)])
                    erro_do_arquivo[size_t(l.arquivo)] = e.motivo();
            } catch (const std::exception &e) {
                // Other failures, such as running out of memory, must also be caught here: an
                // exception that left a std::thread would end the program.
                const std::lock_guard<std::mutex> g(trava_erros);
                if (!erro_do_arquivo[size_t(l.arquivo)])
                    erro_do_arquivo[size_t(l.arquivo)] = QString::fromStdString(e.what());
            }
        }
    };
    {
        // At most three helpers beside the current thread, and no more than one per four reads: 10
        // reads give at most 2 helpers, and fewer than 4 give none.
        const size_t ajudantes =
            std::min<size_t>(size_t(std::max(1, std::min(4, QThread::idealThreadCount()))) - 1, leituras.size() / 4);
        std::vector<std::thread> threads;
        threads.reserve(ajudantes);
        for (size_t t = 0; t < ajudantes; ++t)
            threads.emplace_back(trabalhar);
        // The current thread takes reads too, so the work gets done even with no helpers. After
        // the joins, membros and the errors can be read without the lock.
        trabalhar();
        for (std::thread &t : threads)
            t.join();
    }
    // Each file's verdict in file order. Texts of a file that changed since its scan
    // may belong to other mail.
    for (size_t k = 0; k < ordem.size() && !is_cancelled();) {
        const qint32 arquivo = membros[ordem[k]].arquivo;
        size_t fim_arquivo = k;
        while (fim_arquivo < ordem.size() && membros[ordem[fim_arquivo]].arquivo == arquivo)
            ++fim_arquivo;
        const ArquivoLido &a = arquivos.at(arquivo);
        std::optional<QString> erro = erro_do_arquivo[size_t(arquivo)];
        // The state kept at the scan is compared with the present one even if the reads succeeded,
        // since a rewritten file can still give bytes at the old positions.
        if (!erro && !(platform::estado_arquivo(a.caminho) == a.estado))
            erro = QStringLiteral("The file changed while it was being read.");
        if (erro) {
            _falha_leitura(descrever_pasta_thunderbird(a.caminho, QStringLiteral("/")), *erro);
            // The whole file is dropped, including members read before the error came up.
            for (size_t i = k; i < fim_arquivo; ++i)
                membros[ordem[i]].lido = false;
        }
        k = fim_arquivo;
    }
    int numero_grupo = 0, total_grupos = 0, total_copias_extra = 0;
    // The readable folder name depends on the file alone, so it is worked out on first use and
    // reused for later members.
    std::vector<std::optional<QString>> pastas_legiveis(size_t(_arquivos.size()));
    for (const auto &[de, ate] : candidatos) {
        if (is_cancelled())
            break;
        // Keys that only shared a digest split here; each keeps its records' order.
        std::vector<std::vector<const Membro *>> grupos;
        for (size_t k = de; k < ate; ++k) {
            const Membro &m = membros[k];
            if (!m.lido)
                continue;
            // Compares the complete keys, not the digests. A run nearly always holds a single key,
            // so this linear search normally stops at the first group.
            auto it =
                std::find_if(grupos.begin(), grupos.end(), [&](const auto &g) { return g.front()->chave == m.chave; });
            if (it == grupos.end())
                grupos.push_back({&m});
            else
                it->push_back(&m);
        }
        for (const std::vector<const Membro *> &lista : grupos) {
            // A run can shrink below two through unread members or different keys. It is dropped
            // before the counter moves, so the numbers sent have no gaps.
            if (lista.size() < 2)
                continue;
            ++numero_grupo;
            ++total_grupos;
            // One message of each group is not counted as extra: three copies add 2.
            total_copias_extra += int(lista.size() - 1);
            GrupoDuplicatas g;
            g.grupo = numero_grupo;
            std::vector<std::pair<double, ItemDuplicata>> itens;
            itens.reserve(lista.size());
            // Copies mostly share their Date text: each text is read once per group.
            std::vector<std::pair<const QString *, std::pair<double, QString>>> datas;
            for (const Membro *o : lista) {
                const ArquivoLido &a = _arquivos.at(o->arquivo);
                auto dt =
                    std::find_if(datas.begin(), datas.end(), [&](const auto &d) { return *d.first == o->date_str; });
                if (dt == datas.end()) {
                    // The pointer refers to a text inside membros, which is not changed while the
                    // groups are built.
                    datas.push_back({&o->date_str, _ordem_e_texto_da_data(o->date_str)});
                    // push_back may move the elements, so the iterator is taken anew.
                    dt = datas.end() - 1;
                }
                ItemDuplicata it;
                it.caminho = a.caminho;
                it.indice = qsizetype(o->indice);
                it.subject = o->subject;
                it.from = o->from;
                it.date_str = o->date_str;
                it.date_fmt = dt->second.second;
                std::optional<QString> &pasta = pastas_legiveis[size_t(o->arquivo)];
                if (!pasta)
                    pasta = _pasta_legivel(a.caminho, a.perfil);
                it.pasta_legivel = *pasta;
                // State and identity are those recorded at the scan, so they describe the file
                // that the message number refers to.
                it.estado = a.estado;
                it.identidade = a.identidade;
                itens.emplace_back(dt->second.first, std::move(it));
            }
            // Oldest first. Copies with equal times keep their scan order, and a date that cannot
            // be read counts as 0, the start of 1970, so it comes before later mail.
            std::stable_sort(itens.begin(), itens.end(),
                             [](const auto &x, const auto &y) { return x.first < y.first; });
            for (auto &par : itens)
                g.itens.append(std::move(par.second));
            Q_EMIT duplicate_group_signal(g);
        }
    }
    return {total_grupos, total_copias_extra};
}

// Scans one mbox and appends a record for each message that has a key. On an error, a cancel or a
// scan without a final state, the records added here are taken out again, so a half-read file
// contributes nothing to the groups.
void DuplicateFinderWorker::_processar_arquivo(const QString &mbox_path, const QString &profile,
                                               Assinaturas &assinaturas) {
    const QString nome_exibicao = descrever_pasta_thunderbird(mbox_path, QStringLiteral("/"));
    _avisar(QStringLiteral("Reading: ") + nome_exibicao + QStringLiteral("..."), true);
    Q_EMIT log_signal(QStringLiteral("🔎 Looking for duplicates in: ") + nome_exibicao + QStringLiteral("..."));
    // The index is the list's size before the append, which makes it the new entry's position. The
    // entry stays even if the scan fails, so the indices in other records remain right.
    const int arquivo = int(_arquivos.size());
    _arquivos.append({mbox_path, profile, {}, std::nullopt});
    // A file's records stay only once the whole file was read.
    const size_t antes = assinaturas.registros.size();
    std::string chave;
    try {
        const std::optional<platform::EstadoArquivo> estado = analysis::percorrer_cabecalhos_mbox(
            mbox_path,
            [&](const analysis::CabecalhoNaPassada &m) {
                // Counted before the key is tried, so messages without a key are included.
                ++_mensagens_lidas;
                QByteArrayView v[4];
                const qsizetype alcance = analysis::primeiros_campos_brutos(m.cabeca, CAMPOS_CHAVE_BRUTOS, v, 4);
                if (!chave_dos_valores(v, chave))
                    return;
                // _agrupar numbers the records in a quint32, so a larger list could not be
                // addressed.
                if (assinaturas.registros.size() >= 0xffffffffu)
                    throw std::length_error("too many messages");
                assinaturas.registros.push_back(
                    {digerir(chave), m.faixa.inicio, m.faixa.fim, m.numero, arquivo, quint32(alcance)});
            },
            [this] { return is_cancelled(); },
            [&](qint64 lidos_bytes, qint64 total) {
                // The divisor is at least 1, which avoids dividing by zero, and the cap keeps the
                // figure at 100 or below.
                const qint64 p = std::min<qint64>(100, lidos_bytes * 100 / std::max<qint64>(1, total));
                _avisar(QStringLiteral("Reading: ") + nome_exibicao + QStringLiteral("... %1%").arg(p));
            });
        if (estado && !is_cancelled()) {
            // Stored only after a complete scan; _agrupar later compares this state with the
            // file's current one.
            _arquivos[arquivo].estado = *estado;
            _arquivos[arquivo].identidade = platform::identidade_arquivo(mbox_path);
            return;
        }
    } catch (const mailstore::ErroArquivoMbox &e) {
        _falha_leitura(nome_exibicao, e.motivo());
    } catch (const std::exception &e) {
        _falha_leitura(nome_exibicao, QString::fromStdString(e.what()));
    }
    assinaturas.registros.resize(antes);
}

// Tells whether the first text in the file is "From ". A file that cannot be opened or read gives
// true, so that it goes on to the scan and the failure is reported instead of passing in silence.
bool DuplicateFinderWorker::_parece_mbox(const QString &caminho) const {
    QFile f(caminho);
    if (!platform::abrir_arquivo_regular(f, {}, nullptr))
        return true; // the reading step reports why
    // A byte-order mark and blank lines of any length may come before the first "From ".
    QByteArray resto;
    for (;;) {
        QByteArray bloco = f.read(65536);
        if (f.error() != QFileDevice::NoError)
            return true;
        // The end of the file came before five bytes of text were found: empty, blank or too
        // short.
        if (bloco.isEmpty())
            return false;
        qsizetype i = 0;
        // resto carries an incomplete start over to the next block, as when one ends in "Fr" and
        // the next begins with "om ". Once it holds something, blanks are no longer skipped, since
        // they may belong to the text.
        if (resto.isEmpty()) {
            while (i < bloco.size()) {
                const unsigned char c = uchar(bloco[i]);
                if (c == 0xEF || c == 0xBB || c == 0xBF || c == ' ' || c == '\t' || c == '\r' || c == '\n')
                    ++i;
                else
                    break;
            }
            if (i == bloco.size())
                continue;
        }
        resto += bloco.mid(i);
        if (resto.size() >= 5)
            return resto.startsWith("From ");
    }
}

// Turns a file's path into the folder path shown to the user. "Mail/Local Folders/Work.sbd/2023"
// becomes the parts "Local Folders", "Work" and "2023", which are then translated where they are
// standard names and joined with " / ". A leading "Mail" or "ImapMail" is dropped only when
// something follows it, so the result is not left empty.
QString DuplicateFinderWorker::_pasta_legivel(const QString &mbox_path, const QString &profile) {
    const winpath::Estilo e = winpath::estilo_host();
    QString rel = QDir(profile).relativeFilePath(mbox_path);
    // Outside its base there is no relative path: the whole path stands.
    if (rel.isEmpty() || rel == QLatin1String("..") || rel.startsWith(QStringLiteral("../")) ||
        rel.startsWith(QStringLiteral("..\\")) || QDir::isAbsolutePath(rel))
        rel = mbox_path;
    QStringList partes;
    for (QString p : winpath::componentes(rel, e)) {
        if (p.isEmpty())
            continue;
        // Thunderbird keeps subfolders in a directory named after the parent plus ".sbd"; cutting
        // those four characters leaves the parent's name.
        if (p.toLower().endsWith(QStringLiteral(".sbd")))
            p.chop(4);
        partes << p;
    }
    // Thunderbird's own folder names, as it writes them.
    if (partes.size() >= 2 && (partes.first() == QLatin1String("Mail") || partes.first() == QLatin1String("ImapMail")))
        partes.removeFirst();
    for (QString &p : partes)
        p = traduzir_nome_padrao(p);
    return platform::nome_para_exibir(partes.join(QStringLiteral(" / ")));
}

namespace {
double segundos_da_data(const std::optional<DataEmail> &d) {
    // 0 stands for no date or one that cannot be represented, so the sort above needs no separate
    // case for it.
    if (!d)
        return 0;
    if (d->deslocamento_segundos && !d->menos_zero) {
        // A fixed offset needs no time zone: the instant is the date's day count and the
        // clock time, less the offset.
        if (!d->data.isValid() || !d->hora.isValid() || !data_representavel(d->data))
            return 0;
        constexpr qint64 DIA_JULIANO_DE_1970 = 2440588;
        // For 1 Jan 1970 02:00 +0100 the day count is 0, and 7200000 - 3600000 leaves 3600000 ms,
        // or 3600 seconds. The cast to qint64 keeps the product in 64 bits.
        const qint64 ms = (d->data.toJulianDay() - DIA_JULIANO_DE_1970) * 86400000 + d->hora.msecsSinceStartOfDay() -
                          qint64(*d->deslocamento_segundos) * 1000;
        return double(ms) / 1000.0;
    }
    // A missing zone and "-0000" are both read as the machine's local time, so the order of such
    // mail against mail with an offset depends on the machine's zone.
    QDateTime instante;
    if (!d->deslocamento_segundos || d->menos_zero)
        instante = QDateTime(d->data, d->hora, Qt::LocalTime);
    else
        instante = QDateTime(d->data, d->hora, Qt::OffsetFromUTC, *d->deslocamento_segundos);
    if (!data_hora_representavel(instante))
        return 0;
    return double(instante.toMSecsSinceEpoch()) / 1000.0;
}
} // namespace

// The slow route to the sort value, through the full parser, for dates the quick reader does not
// settle.
double DuplicateFinderWorker::_timestamp_ordenacao(const QString &date_str) {
    return segundos_da_data(analisar_data_rfc2822(date_str, OpcoesDataRfc2822{PIVO_ANO_POSIX}));
}

// Gives the sort value and the display text of one Date value, from the quick reader where it can
// decide and from the full parser otherwise.
std::pair<double, QString> DuplicateFinderWorker::_ordem_e_texto_da_data(const QString &date_str) {
    // A character from 0x80 up goes to the full parser; the rest turns into one Latin-1 byte each
    // without loss.
    for (const QChar c : date_str)
        if (c.unicode() >= 0x80)
            return {_timestamp_ordenacao(date_str),
                    format_email_date_with_time(date_str, OpcoesDataRfc2822{PIVO_ANO_POSIX})};
    const QByteArray bytes = date_str.toLatin1();
    const analysis::LeituraDataUsual u = analysis::ler_data_usual(bytes);
    // The sort value needs the zone to be settled too, while the text below needs only the date
    // and time. A date followed by an unusual zone therefore takes its order from the full parser
    // and its text from here.
    const double ordem = u.data_decidida && u.fuso_decidido ? segundos_da_data(u.data) : _timestamp_ordenacao(date_str);
    if (!u.data_decidida)
        return {ordem, format_email_date_with_time(date_str, OpcoesDataRfc2822{PIVO_ANO_POSIX})};
    // The form was right but no such day exists, so the header's own text is shown.
    if (!u.data)
        return {ordem, date_str};
    const DataEmail &d = *u.data;
    char texto[48];
    // dayOfWeek and month count from 1 and the name tables from 0. "Tue, 5 Mar 2024 09:07:00
    // +0100" shows day 05 and 09:07: the sender's clock time, with no shift to local time.
    const int n = std::snprintf(
        texto, sizeof texto, "%s, %02d %s %d %02d:%02d", DIAS_SEMANA_ABREV_PT[size_t(d.data.dayOfWeek() - 1)],
        d.data.day(), MESES_ABREV_PT[size_t(d.data.month() - 1)], d.data.year(), d.hora.hour(), d.hora.minute());
    // snprintf returns the length it wanted to write, which can exceed the buffer, or a negative
    // number on failure; the clamp keeps the length within what texto holds.
    return {ordem, QString::fromLatin1(texto, std::clamp(n, 0, int(sizeof texto) - 1))};
}

void DuplicateFinderWorker::_avisar(const QString &texto, bool forcar) {
    const double agora = relogio();
    // Unforced messages closer than 0.3 seconds to the last one sent are dropped, not queued. A
    // forced one also restarts the interval.
    if (forcar || agora - _ultimo_aviso >= 0.3) {
        _ultimo_aviso = agora;
        Q_EMIT progress_signal(texto);
    }
}
