#include "analysis/duplicate_finder_worker.h"

#include "platform/file_ops.h"
#include "analysis/varredura_correio.h"
#include "mailstore/dates.h"
#include "mailstore/hash.h"
#include "mailstore/mbox_headers.h"
#include "mailstore/mbox_stream.h"
#include "mailstore/message_helpers.h"
#include "mailstore/naming.h"
#include "platform/winpath.h"
#include "profiles/local_folders_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <chrono>
#include <vector>

const QStringList EXTENSOES_NAO_MBOX = {
    QStringLiteral(".msf"),  QStringLiteral(".dat"), QStringLiteral(".json"), QStringLiteral(".html"),
    QStringLiteral(".toc"),  QStringLiteral(".sqlite"), QStringLiteral(".rdf"), QStringLiteral(".tmp"),
    QStringLiteral(".organizador_tmp"), QStringLiteral(".tivore_tmp"),
};

namespace {

// The UTF-8 bytes of a text, characters UTF-8 cannot encode (lone surrogates) left out.
QByteArray utf8_sem_invalidos(const QString& s) {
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

const QList<QByteArray> CAMPOS_CHAVE = {"message-id", "subject", "from", "date"};

} // namespace

std::optional<AssinaturaDuplicata> assinatura_duplicata(const QString& message_id, const QString& from,
                                                        const QString& subject, const QString& date) {
    const QString mid = message_id.trimmed();
    if (!mid.isEmpty())
        return QStringLiteral("mid::") + mid.toLower();
    const QString s = subject.trimmed().toLower();
    const QString d = date.trimmed();
    // Mail without any of the three would all share one key: unrelated messages, never copies.
    if (from.trimmed().isEmpty() && s.isEmpty() && d.isEmpty())
        return std::nullopt;
    const QString base = from.toLower() + u'|' + s + u'|' + d;
    return QStringLiteral("heur::") + QString::fromLatin1(mailstore::sha1(utf8_sem_invalidos(base)).toHex());
}

struct DuplicateFinderWorker::Assinaturas {
    QHash<QString, qsizetype> posicao;
    std::vector<QList<Ocorrencia>> listas; // in the order the keys were first met

    void adicionar(const QString& chave, Ocorrencia o) {
        auto it = posicao.find(chave);
        if (it == posicao.end()) {
            it = posicao.insert(chave, qsizetype(listas.size()));
            listas.emplace_back();
        }
        listas[size_t(*it)].append(std::move(o));
    }
};

DuplicateFinderWorker::DuplicateFinderWorker(QStringList alvos, QObject* parent)
    : WorkerThread(parent), target_profiles(std::move(alvos)) {
    relogio = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
}

void DuplicateFinderWorker::run() {
    try {
        _executar();
    } catch (const std::exception& e) {
        Q_EMIT log_signal(QStringLiteral("⚠️ Unexpected error in the duplicate search: ") +
                          QString::fromStdString(e.what()));
        Q_EMIT finished_signal(0, 0);
    } catch (...) {
        Q_EMIT log_signal(QStringLiteral("⚠️ Unexpected error in the duplicate search: unknown error"));
        Q_EMIT finished_signal(0, 0);
    }
}

void DuplicateFinderWorker::_falha_leitura(const QString& nome, const QString& motivo) {
    ++_nao_lidos;
    Q_EMIT log_signal(QStringLiteral("⚠️ Error reading ") + nome + QStringLiteral(": ") + motivo);
}

void DuplicateFinderWorker::_executar() {
    Assinaturas assinaturas;
    analysis::ArquivosJaLidos ja_lidos;
    const auto parar = [this] { return is_cancelled(); };

    for (const QString& alvo : target_profiles) {
        if (is_cancelled())
            break;
        const QFileInfo fi(alvo);
        if (fi.isFile()) {
            const platform::EstadoArquivo estado = platform::estado_arquivo(alvo);
            if (!estado.existe)
                _falha_leitura(descrever_pasta_thunderbird(alvo, QStringLiteral("/")), analysis::MOTIVO_TAMANHO_ILEGIVEL);
            else if (estado.tamanho > 0 && ja_lidos.primeira_vez(alvo))
                _processar_arquivo(alvo, fi.absolutePath(), assinaturas);
            continue;
        }
        if (!fi.isDir())
            continue;
        for (const QString& pasta : analysis::pastas_de_correio(alvo)) {
            analysis::VisitaCorreio visita;
            visita.parar = parar;
            visita.ilegivel = [&](const QString& caminho, const QString& motivo) {
                if (motivo == analysis::MOTIVO_NAO_REGULAR)
                    Q_EMIT log_signal(QStringLiteral("⚠️ Skipped ") + caminho + QStringLiteral(": ") + motivo);
                else
                    _falha_leitura(caminho, motivo);
            };
            visita.arquivo = [&](const QString& caminho) {
                const QString nome = QFileInfo(caminho).fileName().toLower();
                for (const QString& ext : EXTENSOES_NAO_MBOX)
                    if (nome.endsWith(ext))
                        return;
                const platform::EstadoArquivo estado = platform::estado_arquivo(caminho);
                if (!estado.existe) {
                    _falha_leitura(descrever_pasta_thunderbird(caminho, QStringLiteral("/")),
                                   analysis::MOTIVO_TAMANHO_ILEGIVEL);
                    return;
                }
                if (estado.tamanho == 0 || !_parece_mbox(caminho))
                    return;
                if (ja_lidos.primeira_vez(caminho))
                    _processar_arquivo(caminho, alvo, assinaturas);
            };
            analysis::percorrer_pasta_de_correio(pasta, visita);
        }
    }

    int numero_grupo = 0, total_grupos = 0, total_copias_extra = 0;
    for (const QList<Ocorrencia>& lista : assinaturas.listas) {
        if (is_cancelled())
            break;
        if (lista.size() < 2)
            continue;
        ++numero_grupo;
        ++total_grupos;
        total_copias_extra += int(lista.size() - 1);
        GrupoDuplicatas g;
        g.grupo = numero_grupo;
        std::vector<std::pair<double, ItemDuplicata>> itens;
        itens.reserve(size_t(lista.size()));
        for (const Ocorrencia& o : lista) {
            const ArquivoLido& a = _arquivos.at(o.arquivo);
            ItemDuplicata it;
            it.caminho = a.caminho;
            it.indice = o.indice;
            it.subject = o.subject;
            it.from = o.from;
            it.date_str = o.date_str;
            // Shown with the pivot it sorts by.
            it.date_fmt = format_email_date_with_time(o.date_str, OpcoesDataRfc2822{PIVO_ANO_POSIX});
            it.pasta_legivel = _pasta_legivel(a.caminho, a.perfil);
            it.estado = a.estado;
            itens.emplace_back(_timestamp_ordenacao(o.date_str), std::move(it));
        }
        std::stable_sort(itens.begin(), itens.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        for (auto& par : itens)
            g.itens.append(std::move(par.second));
        Q_EMIT duplicate_group_signal(g);
    }
    Q_EMIT finished_signal(total_grupos, total_copias_extra);
}

void DuplicateFinderWorker::_processar_arquivo(const QString& mbox_path, const QString& profile,
                                               Assinaturas& assinaturas) {
    const QString nome_exibicao = descrever_pasta_thunderbird(mbox_path, QStringLiteral("/"));
    _avisar(QStringLiteral("Reading: ") + nome_exibicao + QStringLiteral("..."), true);
    Q_EMIT log_signal(QStringLiteral("🔎 Looking for duplicates in: ") + nome_exibicao + QStringLiteral("..."));
    const int arquivo = int(_arquivos.size());
    _arquivos.append({mbox_path, profile, {}});
    try {
        mailstore::SequenciaCabecalhosMbox seq = mailstore::iterar_cabecalhos_mbox(
            mbox_path, [this] { return is_cancelled(); },
            [&](qint64 lidos, qint64 total) {
                const qint64 p = std::min<qint64>(100, lidos * 100 / std::max<qint64>(1, total));
                _avisar(QStringLiteral("Reading: ") + nome_exibicao + QStringLiteral("... %1%").arg(p));
            });
        mailstore::ItemCabecalhoMbox item;
        bool primeiro = true;
        while (seq.proxima(item)) {
            if (primeiro) {
                _arquivos[arquivo].estado = seq.estado_indexado();
                primeiro = false;
            }
            if (is_cancelled())
                break;
            ++_mensagens_lidas;
            if (item.indice % 200 == 0)
                _avisar(QStringLiteral("Reading: %1... %2 of %3 emails").arg(nome_exibicao).arg(item.indice).arg(item.total));
            const QList<std::optional<QString>> v = mailstore::primeiros_campos_cabecalho(item.cabeca, CAMPOS_CHAVE);
            const QString message_id = v[0].value_or(QString());
            QString subject = decode_mime_words(v[1].value_or(QString()));
            const QString from = decode_mime_words(v[2].value_or(QString()));
            const QString date = v[3].value_or(QString());
            const std::optional<AssinaturaDuplicata> chave = assinatura_duplicata(message_id, from, subject, date);
            if (!chave)
                continue;
            if (subject.isEmpty())
                subject = QStringLiteral("(no subject)");
            assinaturas.adicionar(*chave, Ocorrencia{arquivo, item.indice, subject, from, date});
        }
    } catch (const mailstore::ErroArquivoMbox& e) {
        _falha_leitura(nome_exibicao, e.motivo());
    } catch (const std::exception& e) {
        _falha_leitura(nome_exibicao, QString::fromStdString(e.what()));
    }
}

bool DuplicateFinderWorker::_parece_mbox(const QString& caminho) const {
    QFile f(caminho);
    if (!platform::abrir_arquivo_regular(f, {}, nullptr))
        return true; // the reading step reports why
    // A byte-order mark and blank lines of any length may come before the first "From ".
    QByteArray resto;
    for (;;) {
        QByteArray bloco = f.read(65536);
        if (f.error() != QFileDevice::NoError)
            return true;
        if (bloco.isEmpty())
            return false;
        qsizetype i = 0;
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

QString DuplicateFinderWorker::_pasta_legivel(const QString& mbox_path, const QString& profile) {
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
        if (p.toLower().endsWith(QStringLiteral(".sbd")))
            p.chop(4);
        partes << p;
    }
    // Thunderbird's own folder names, as it writes them.
    if (partes.size() >= 2 && (partes.first() == QLatin1String("Mail") || partes.first() == QLatin1String("ImapMail")))
        partes.removeFirst();
    for (QString& p : partes)
        p = traduzir_nome_padrao(p);
    return partes.join(QStringLiteral(" / "));
}

double DuplicateFinderWorker::_timestamp_ordenacao(const QString& date_str) {
    const std::optional<DataEmail> d =
        analisar_data_rfc2822(date_str, OpcoesDataRfc2822{PIVO_ANO_POSIX});
    if (!d)
        return 0;
    QDateTime instante;
    if (!d->deslocamento_segundos || d->menos_zero)
        instante = QDateTime(d->data, d->hora, Qt::LocalTime);
    else
        instante = QDateTime(d->data, d->hora, Qt::OffsetFromUTC, *d->deslocamento_segundos);
    if (!instante.isValid())
        return 0;
    return double(instante.toMSecsSinceEpoch()) / 1000.0;
}

void DuplicateFinderWorker::_avisar(const QString& texto, bool forcar) {
    const double agora = relogio();
    if (forcar || agora - _ultimo_aviso >= 0.3) {
        _ultimo_aviso = agora;
        Q_EMIT progress_signal(texto);
    }
}
