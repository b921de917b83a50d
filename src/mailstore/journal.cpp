/*
 * Appends actions to a journal of JSON lines, one file per day, and reads them back by period. A
 * write goes from registrar_acao_recuperacao through escrever, which fixes the text form, to an
 * append that is forced to disk. A read goes the other way: a walk picks day files by the date in
 * their name, ler_dia feeds blocks to LeitorDiaRegistro, and each line reaches the visitor as a
 * LinhaRegistro that is parsed when the visitor asks for its entry. That object points back into
 * the reader and its buffer, so it is good only during the visit. The walks share a byte budget
 * and a running line order across files. Callers that need just a few fields can use
 * ler_campos_linha_registro first and fall back to the full parse plus campos_da_entrada, which
 * must agree with it.
 */
#include "mailstore/journal.h"

#include "mailstore/vault.h"
#include "platform/file_ops.h"
#include "platform/nomes_nativos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QOperatingSystemVersion>
#include <QRegularExpression>

#include <algorithm>
#include <bit>
#include <cstring>

// ---------------------------------------------------------------------------
// Values

namespace {

// JSON holds text, and a file name need not be: each byte of a name that is not UTF-8
// (kept in the text as a lone surrogate, platform/nomes_nativos.h) goes into the line
// as U+0000 and its two hex digits. No file name holds U+0000, so a name comes back
// with the very bytes it had.
constexpr char16_t MARCA_BYTE = 0x0000;

// Turns each lone surrogate U+DC80 to U+DCFF into the mark and the hex of its low byte: U+DCE9
// becomes U+0000, "e", "9". sem_bytes_marcados undoes it.
std::string com_bytes_marcados(const QString &s) {
    QString r;
    r.reserve(s.size() + 8);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        // A true pair is copied whole before the byte test, because its low half can fall in the
        // same range: U+1F480 is D83D DC80, and its second unit must not be taken for a byte.
        if (QChar::isHighSurrogate(c) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) {
            r += s[i];
            r += s[++i];
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            r += QChar(MARCA_BYTE);
            r += QString::number(c - 0xDC00, 16).rightJustified(2, u'0');
        } else {
            r += s[i];
        }
    }
    return r.toStdString();
}

// Undoes com_bytes_marcados: U+0000 followed by "e9" becomes U+DCE9 again. Text without the mark
// is returned as decoded, with no second pass.
QString sem_bytes_marcados(const std::string &s) {
    QString r = QString::fromStdString(s);
    if (!r.contains(QChar(MARCA_BYTE)))
        return r;
    // Two digits must follow the mark, hence the bound at i + 2. A replacement shortens the text
    // by two, and the loop goes on right after the restored unit.
    for (qsizetype i = 0; i + 2 < r.size(); ++i) {
        if (r[i].unicode() != MARCA_BYTE)
            continue;
        bool ok = false;
        const uint b = QStringView(r).sliced(i + 1, 2).toUInt(&ok, 16);
        // Bytes below 0x80 are valid UTF-8 by themselves and are not written as marks, so such a
        // sequence is left as it was found.
        if (ok && b >= 0x80 && b <= 0xFF)
            r.replace(i, 3, QChar(char16_t(0xDC00 + b)));
    }
    return r;
}

} // namespace

// Text of valid Unicode is stored unchanged; the marked form is used just when tem_bytes_nao_utf8
// finds something to mark. texto_json reads both forms.
JsonOrdenado json_texto(const QString &s) {
    if (!platform::tem_bytes_nao_utf8(s))
        return JsonOrdenado(s.toStdString());
    return JsonOrdenado(com_bytes_marcados(s));
}

// Reads a value as text whatever its kind, so a field holding a number where text was expected
// still shows something: 42 gives "42". The default stands in for null, which is also what
// membro_json answers for a missing key.
QString texto_json(const JsonOrdenado &v, const QString &padrao) {
    if (v.is_null())
        return padrao;
    if (v.is_string())
        return sem_bytes_marcados(v.get<std::string>());
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    if (v.is_number_unsigned())
        return QString::number(v.get<quint64>());
    // Booleans, fractions, arrays and objects come out as compact JSON. The replace handler puts a
    // substitute character where the UTF-8 is bad, whereas strict would throw.
    return QString::fromStdString(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

namespace {} // namespace

// Returns a copy of the member, or null when obj is no object or lacks the key. A missing key and
// a stored null therefore look the same to callers, and lookups can be chained without checks.
JsonOrdenado membro_json(const JsonOrdenado &obj, const char *chave) {
    if (!obj.is_object())
        return JsonOrdenado();
    auto it = obj.find(chave);
    return it == obj.end() ? JsonOrdenado() : *it;
}

// The stored text as it is, not checked as a date; analisar_quando does that. A missing or
// non-text value gives an empty string, which the loaders sort after all dated entries.
QString EntradaRegistroAcoes::quando() const {
    const JsonOrdenado v = membro_json(dados, "quando");
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

QString EntradaRegistroAcoes::tipo() const {
    const JsonOrdenado v = membro_json(dados, "tipo");
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

// Unlike quando and tipo, this keeps "no summary" (nullopt) apart from a summary that is present
// but empty.
std::optional<QString> EntradaRegistroAcoes::resumo() const {
    const JsonOrdenado v = membro_json(dados, "resumo");
    if (!v.is_string())
        return std::nullopt;
    return QString::fromStdString(v.get<std::string>());
}

// Answers an object in every case, an empty one when the line has none or holds another kind
// there, so callers can look up members straight away.
JsonOrdenado EntradaRegistroAcoes::detalhes() const {
    const JsonOrdenado v = membro_json(dados, "detalhes");
    return v.is_object() ? v : JsonOrdenado::object();
}

// ---------------------------------------------------------------------------
// Details records

JsonOrdenado DetalhesBackup::para_json() const {
    JsonOrdenado j = JsonOrdenado::object();
    j["origem"] = json_texto(origem);
    j["destino"] = json_texto(destino);
    j["tamanho_origem"] = tamanho_origem;
    j["tamanho_copia"] = tamanho_copia;
    return j;
}

// Tolerates a record with missing or odd members: texts fall back to texto_json's default and
// sizes to 0. Nothing here tells a missing size from a real 0.
DetalhesBackup DetalhesBackup::de_json(const JsonOrdenado &j) {
    DetalhesBackup d;
    d.origem = texto_json(membro_json(j, "origem"));
    d.destino = texto_json(membro_json(j, "destino"));
    const JsonOrdenado to = membro_json(j, "tamanho_origem"), tc = membro_json(j, "tamanho_copia");
    // is_number also accepts a fraction, which the conversion cuts down to its whole part.
    d.tamanho_origem = to.is_number() ? to.get<qint64>() : 0;
    d.tamanho_copia = tc.is_number() ? tc.get<qint64>() : 0;
    return d;
}

JsonOrdenado resumo_mensagem_json(const QString &assunto, const QString &de, const QString &para, const QString &data) {
    JsonOrdenado j = JsonOrdenado::object();
    j["assunto"] = json_texto(assunto);
    j["de"] = json_texto(de);
    j["para"] = json_texto(para);
    j["data"] = json_texto(data);
    return j;
}

// Two ways of saying "absent" are in use here: "copia" and "mensagens" are written for each file,
// as null or an empty array if need be, while the later keys appear only when they have a value.
JsonOrdenado DetalhesRemocaoDuplicatas::para_json() const {
    JsonOrdenado j = JsonOrdenado::object();
    j["total"] = total;
    JsonOrdenado lista = JsonOrdenado::array();
    for (const ArquivoRemocaoDuplicatas &a : arquivos) {
        JsonOrdenado item = JsonOrdenado::object();
        item["file"] = json_texto(a.file);
        item["pasta"] = json_texto(a.pasta);
        item["qtd"] = a.qtd;
        // The key stays even without a copy, with null as its value; texto_json turns that null
        // into its default on reading.
        item["copia"] = a.copia ? json_texto(*a.copia) : JsonOrdenado();
        // Readers can count on an array here, also when the field was left null or holds another
        // kind of value.
        item["mensagens"] = a.mensagens.is_array() ? a.mensagens : JsonOrdenado::array();
        if (!a.novo.is_null())
            item["novo"] = a.novo;
        if (!a.antigo.is_null())
            item["antigo"] = a.antigo;
        if (!a.conteudo.is_null())
            item["conteudo"] = a.conteudo;
        if (!a.copia_marca.is_null())
            item["copia_marca"] = a.copia_marca;
        // Written only when true, so a missing "incerta" means false.
        if (a.incerta)
            item["incerta"] = true;
        lista.push_back(std::move(item));
    }
    j["arquivos"] = std::move(lista);
    return j;
}

JsonOrdenado DetalhesEmagrecimento::para_json() const {
    JsonOrdenado j = JsonOrdenado::object();
    j["apagadas"] = apagadas;
    j["arquivos_removidos"] = arquivos_removidos;
    j["falhas"] = falhas;
    j["opcao"] = json_texto(opcao);
    j["backup"] = json_texto(backup);
    j["pastas_esvaziadas"] = pastas_esvaziadas;
    j["divergencia_aceita"] = divergencia_aceita;
    return j;
}

JsonOrdenado DetalhesRestauracao::para_json() const {
    JsonOrdenado j = JsonOrdenado::object();
    j["total"] = total;
    JsonOrdenado lista = JsonOrdenado::array();
    for (const QString &p : pastas)
        lista.push_back(json_texto(p));
    j["pastas"] = std::move(lista);
    j["perfil"] = json_texto(perfil);
    j["ref_acao"] = json_texto(ref_acao);
    // A restore without a run id is a plain record. With one, the entry also carries what ties it
    // to the run and its parts, and these keys come as a group or not at all.
    if (!execucao.isEmpty()) {
        j["ref_execucao"] = json_texto(ref_execucao);
        j["execucao"] = json_texto(execucao);
        // The entry that opens a run is part 0 and pending. "execucao", "parte" and "pendente" are
        // among the fields the shallow reader picks out of the details, so their names and kinds
        // must match on both sides.
        j["parte"] = 0;
        j["pendente"] = true;
        j["destino"] = json_texto(destino);
        j["novo"] = novo;
    }
    return j;
}

// ---------------------------------------------------------------------------
// Text form of an entry

namespace {

// Writes a value recursively with a space after each comma and colon, which the library's compact
// dump leaves out: {"a": [1, 2]} and not {"a":[1,2]}. No line break is added between members, so
// an entry stays on one line. Strict handling makes bad UTF-8 throw;
// registrar_acao_recuperacao_confirmada catches that and answers with its text.
void escrever(const JsonOrdenado &v, std::string &out) {
    if (v.is_object()) {
        out += '{';
        bool primeiro = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!primeiro)
                out += ", ";
            primeiro = false;
            // The key is dumped as a JSON string of its own so that quotes, backslashes and
            // control characters in it get escaped.
            out += JsonOrdenado(it.key()).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
            out += ": ";
            escrever(it.value(), out);
        }
        out += '}';
    } else if (v.is_array()) {
        out += '[';
        bool primeiro = true;
        for (const JsonOrdenado &e : v) {
            if (!primeiro)
                out += ", ";
            primeiro = false;
            escrever(e, out);
        }
        out += ']';
    } else {
        out += v.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    }
}

// True for null, {}, [], "", false and 0. The writer uses it to store {} in place of details that
// say nothing.
bool vazio(const JsonOrdenado &v) {
    if (v.is_null())
        return true;
    // The library's empty() answers false for a string even when it is "", so the text itself has
    // to be looked at.
    if (v.is_object() || v.is_array() || v.is_string())
        return v.empty() || (v.is_string() && v.get<std::string>().empty());
    if (v.is_boolean())
        return !v.get<bool>();
    if (v.is_number())
        return v.get<double>() == 0.0;
    return false;
}

} // namespace

// Gives the entry without its line end, which the writer adds. It is also used on a lone string,
// to get the exact bytes that string has in a journal line.
QByteArray serializar_entrada(const JsonOrdenado &entrada) {
    std::string out;
    escrever(entrada, out);
    return QByteArray::fromStdString(out);
}

// Accepts months, days and times with one or two digits, such as "2024-3-5 7:04:09", and answers
// local time. Any other shape, or a date or time that does not exist, gives nullopt.
std::optional<QDateTime> analisar_quando(const QString &quando) {
    // Kept per thread, so the pattern is built once in each thread that calls this and is not
    // shared between them.
    thread_local const QRegularExpression re(
        QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2}) (\\d{1,2}):(\\d{1,2}):(\\d{1,2})$"));
    const QRegularExpressionMatch m = re.match(quando);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime t(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern checks digits only: "2023-02-30 25:00:00" matches it and is turned away here.
    if (!d.isValid() || !t.isValid())
        return std::nullopt;
    return QDateTime(d, t);
}

// ---------------------------------------------------------------------------
// Writing

void registrar_acao_recuperacao(const QString &tipo, const QString &resumo, const JsonOrdenado &detalhes) {
    // The clock is read once: the entry and the name of its day file agree.
    registrar_acao_recuperacao_em(QDateTime::currentDateTime(), tipo, resumo, detalhes);
}

// For callers that go on whether or not the entry was written: the error text is dropped. Use
// registrar_acao_recuperacao_confirmada where a failure matters.
void registrar_acao_recuperacao_em(const QDateTime &agora, const QString &tipo, const QString &resumo,
                                   const JsonOrdenado &detalhes) {
    (void)registrar_acao_recuperacao_confirmada(agora, tipo, resumo, detalhes);
}

// Answers an empty string once the entry is written and forced to disk, otherwise the reason it
// failed. Exceptions are turned into text too, so callers have one thing to check.
QString registrar_acao_recuperacao_confirmada(const QDateTime &agora, const QString &tipo, const QString &resumo,
                                              const JsonOrdenado &detalhes) {
    try {
        const Resultado<QString> pasta = obter_pasta_excluidos(true);
        if (!pasta)
            return pasta.erro;
        const QString registro = QDir(pasta.valor).filePath(QLatin1StringView(SUBPASTA_REGISTRO_EXCLUIDOS));
        if (!QDir().mkpath(registro))
            return QStringLiteral("could not create the folder %1").arg(QDir::toNativeSeparators(registro));

        JsonOrdenado entrada = JsonOrdenado::object();
        // The fields are zero-padded from year to second, so comparing these texts compares the
        // times. The loaders sort on that, and analisar_quando reads the same layout.
        entrada["quando"] = json_texto(agora.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        entrada["tipo"] = json_texto(tipo);
        entrada["resumo"] = json_texto(resumo);
        // Empty details of any kind are stored as {}, which keeps null, "" or 0 from standing
        // where detalhes() looks for an object.
        entrada["detalhes"] = vazio(detalhes) ? JsonOrdenado::object() : detalhes;

        // The line is complete before the file is opened: if serializing throws, no day file has
        // been created or touched.
        QByteArray linha = serializar_entrada(entrada);
        const bool windows = QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows;
        // The file is opened without text mode, so the line end is not translated and has to be
        // chosen here. The reader takes both kinds, and a lone "\r" too.
        linha += windows ? "\r\n" : "\n";

        // The name comes from the same time as "quando". data_do_nome must be able to read this
        // layout, or the walks would pass the file over.
        QFile f(QDir(registro).filePath(agora.toString(QStringLiteral("dd-MM-yyyy")) + QStringLiteral(".jsonl")));
        // Asked before open, which creates the file; afterwards the answer would be yes in both
        // cases.
        const bool novo = !QFileInfo::exists(f.fileName());
        // Reading is needed to look at the last byte below. Append sends the write to the end of
        // the file wherever that seek left the position.
        if (!f.open(QIODevice::ReadWrite | QIODevice::Append))
            return f.errorString();
        // A line left without its end (a write cut short by a full disk) must not swallow this entry.
        if (f.size() > 0 && f.seek(f.size() - 1) && f.peek(1) != QByteArray("\n"))
            linha.prepend(windows ? "\r\n" : "\n");
        platform::anunciar_passo_escrita(platform::PassoEscrita::Diario, f.fileName());
        // The missing line end (if any), the entry and its own line end go out in one buffer.
        // Forcing to disk follows only if all of it was written, and the first failure is the one
        // reported.
        platform::ResultadoArquivo r = platform::escrever_tudo(f, linha.constData(), linha.size());
        if (r)
            r = platform::forcar_para_disco(f);
        f.close();
        // Forcing a file to disk does not, on many systems, force its name in the folder. A day
        // file just created needs both, or it could be gone after a power cut.
        if (r && novo)
            r = platform::forcar_pasta_para_disco(registro);
        return r ? QString() : r.erro;
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// ---------------------------------------------------------------------------
// Reading
//
// The vault is ordinary files in the user's home: anything may be found there. A day file is
// read only when it is a regular file, in blocks, never beyond its limits; a line is parsed
// only once its nesting is known to be shallow. What cannot be read is skipped with a warning
// and the rest is read.

namespace {

// Reads the date from a day file's name without its extension: "05-03-2024" and "2024-03-05" are
// both 5 March 2024. The place of the four-digit year tells the forms apart, so no name fits both.
std::optional<QDate> data_do_nome(const QString &base) {
    thread_local const QRegularExpression dmy(QStringLiteral("^(\\d{1,2})-(\\d{1,2})-(\\d{4})$"));
    thread_local const QRegularExpression ymd(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    QRegularExpressionMatch m = dmy.match(base);
    if (m.hasMatch()) {
        const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
        // "31-02-2024" has the right shape but is no date. It falls through, fails the other
        // pattern as well, and the file is left out of the walk.
        if (d.isValid())
            return d;
    }
    m = ymd.match(base);
    if (m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (d.isValid())
            return d;
    }
    return std::nullopt;
}

// Wider than JSON's own white space, which lacks "\v" and "\f": these are trimmed at the ends of a
// line before it is parsed.
bool eh_branco(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Past this many warnings for one day file the rest are counted in one closing line.
constexpr int AVISOS_POR_DIA = 20;

// Whole units of 1024 * 1024 bytes, rounded down: 1572864 bytes give "1 MB". It serves the limits
// named in warnings.
QString mib(qint64 n) {
    return QString::number(n / (1024 * 1024)) + QStringLiteral(" MB");
}

} // namespace

// Splits a day file's bytes into lines as they come, block by block, and hands each to the walk.
// A line that lies whole in one block is handed over where it lies; only a line split between two
// blocks is gathered.
class LeitorDiaRegistro {
public:
    using Visita = std::function<void(const LinhaRegistro &)>;

    // Keeps references to the visitor, the warning callback and the order counter, so all three
    // must outlive the reader. The counter belongs to the caller because it runs on from one day
    // file to the next.
    LeitorDiaRegistro(const QString &nome, const Visita &visitar, const AvisoRegistro &aviso, qint64 &ordem)
        : _nome(nome), _visitar(visitar), _aviso(aviso), _ordem(ordem) {}

    // May be called any number of times with consecutive pieces of one file, then terminar once.
    // Fed "a\r" and then "\nb", it hands over "a", skips the "\n" and keeps "b" under way.
    void alimentar(QByteArrayView bloco) {
        if (_primeiro_bloco) {
            _primeiro_bloco = false;
            // A UTF-8 byte order mark counts as no content only at the very start of the file.
            if (bloco.startsWith("\xEF\xBB\xBF"))
                bloco = bloco.sliced(3);
        }
        // The "\n" of a "\r\n" ends no second line, also when a block ends between the two.
        if (_apos_cr && bloco.startsWith('\n'))
            bloco = bloco.sliced(1);
        _apos_cr = false;
        while (!bloco.isEmpty()) {
            const char *inicio = bloco.data();
            const void *nl = std::memchr(inicio, '\n', size_t(bloco.size()));
            const qsizetype ate_nl = nl ? static_cast<const char *>(nl) - inicio : bloco.size();
            // The search for "\r" stops at the "\n" found, since one beyond it belongs to a later
            // line. The nearer of the two ends the line, so "a\rb\n" is two lines.
            const void *cr = std::memchr(inicio, '\r', size_t(ate_nl));
            const qsizetype fim = cr ? static_cast<const char *>(cr) - inicio : ate_nl;
            // No line end is left in this block: the rest is the start of a line that a later
            // block, or terminar, will finish.
            if (fim == bloco.size()) {
                acumular(bloco);
                return;
            }
            // With nothing gathered and no overlong line under way, the line lies whole in this
            // block and is handed over without a copy.
            if (_linha.isEmpty() && !_longa) {
                entregar(bloco.first(fim));
            } else {
                acumular(bloco.first(fim));
                entregar(_linha);
            }
            // The check at the top of the loop leaves fim below the block's size here, so this
            // byte exists and is the line end itself.
            const bool e_cr = bloco[fim] == '\r';
            bloco = bloco.sliced(fim + 1);
            if (e_cr && bloco.startsWith('\n'))
                bloco = bloco.sliced(1);
            // A "\r" as the last byte may be half of a "\r\n"; the flag lets the next call drop
            // the other half.
            _apos_cr = e_cr && bloco.isEmpty();
        }
    }

    // `linha_inteira` false: the file was cut at a limit, and the line under way is no whole line.
    void terminar(bool linha_inteira = true) {
        // A file's last line end leaves an empty line under way: there is nothing to hand over.
        if (linha_inteira && (_longa || !_linha.isEmpty()))
            entregar(_linha);
        // Counts what avisar held back: with 25 bad lines, 20 were reported one by one and this
        // closing line speaks of 5 more.
        if (_avisos > AVISOS_POR_DIA)
            avisar(QStringLiteral("%1 more unreadable line(s) of the journal file %2 were skipped.")
                       .arg(_avisos - AVISOS_POR_DIA)
                       .arg(_nome),
                   true);
    }

    // `sempre` is for warnings about the file as a whole. It is tested first, so these neither
    // count towards the limit nor are silenced by it.
    void avisar(const QString &texto, bool sempre = false) const {
        if (!sempre && ++_avisos > AVISOS_POR_DIA)
            return;
        if (_aviso)
            _aviso(texto);
        else
            qWarning("%s", qUtf8Printable(texto));
    }

    const QString &nome() const { return _nome; }
    qint64 numero() const { return _numero; }

    // The entry on the line being handed over.
    std::optional<EntradaRegistroAcoes> entrada(QByteArrayView linha) const {
        QString motivo;
        if (std::optional<JsonOrdenado> v = ler_linha_registro(linha, &motivo))
            return EntradaRegistroAcoes{std::move(*v)};
        // An empty reason means a blank line, which is passed over without a warning.
        if (!motivo.isEmpty())
            avisar(QStringLiteral("Line %1 of the journal file %2 was skipped: %3.").arg(_numero).arg(_nome, motivo));
        return std::nullopt;
    }

private:
    // Gathers a split line up to the limit; a line of exactly the limit still fits. Past it, the
    // bytes held are given up and the rest of the line is dropped as it comes, so a huge line
    // costs no more memory than the limit allows.
    void acumular(QByteArrayView parte) {
        if (_longa)
            return;
        if (_linha.size() + parte.size() > TAMANHO_MAXIMO_LINHA_REGISTRO) {
            _longa = true;
            _linha.clear();
            _linha.squeeze();
            return;
        }
        _linha.append(parte);
    }

    // Ends the line under way, whether it is visited or reported as too long. The number goes up
    // first so that warnings and LinhaRegistro::numero() speak of this line, counting from 1. The
    // order goes up only for lines visited.
    void entregar(QByteArrayView linha) {
        ++_numero;
        if (_longa || linha.size() > TAMANHO_MAXIMO_LINHA_REGISTRO)
            avisar(QStringLiteral("Line %1 of the journal file %2 was skipped: it is longer than %3.")
                       .arg(_numero)
                       .arg(_nome, mib(TAMANHO_MAXIMO_LINHA_REGISTRO)));
        else
            _visitar(LinhaRegistro(linha, _ordem++, this));
        // Reset after the visit and not before: `linha` may be a view of _linha, and clearing it
        // earlier would pull the bytes from under the visitor.
        _longa = false;
        _linha.clear();
    }

    QString _nome;
    const Visita &_visitar;
    const AvisoRegistro &_aviso;
    // The caller's counter, shared by all the day files of a walk.
    qint64 &_ordem;
    // The start of a line whose end has not come yet; empty while lines lie whole in their block.
    QByteArray _linha;
    qint64 _numero = 0;
    // Mutable because warnings are counted from const methods, which LinhaRegistro calls during a
    // visit.
    mutable int _avisos = 0;
    // Set from the moment a line under way passes the limit until its end is reached; meanwhile
    // _linha stays empty.
    bool _longa = false;
    bool _primeiro_bloco = true;
    bool _apos_cr = false;
};

// The parse happens here, on demand. A visitor that does not ask pays nothing for the line and
// gets no warning if it is damaged; one that asks twice parses, and may warn, twice.
std::optional<EntradaRegistroAcoes> LinhaRegistro::entrada() const {
    return _leitor->entrada(_bytes);
}

const QString &LinhaRegistro::arquivo() const {
    return _leitor->nome();
}

// Comes from the reader's current count, so it is right only while this line is being visited.
qint64 LinhaRegistro::numero() const {
    return _leitor->numero();
}

namespace {

// Reads one day file, at most `orcamento` bytes of it; answers the bytes read.
qint64 ler_dia(const QString &caminho, const LeitorDiaRegistro::Visita &visitar, qint64 orcamento,
               const AvisoRegistro &aviso, qint64 &ordem) {
    const QString nome = QFileInfo(caminho).fileName();
    LeitorDiaRegistro leitor(nome, visitar, aviso, ordem);
    QFile f(caminho);
    QString erro;
    // Never a pipe (it would wait for a writer) nor a device (/dev/zero never ends).
    if (!platform::abrir_arquivo_regular(f, QIODevice::Unbuffered, &erro)) {
        if (erro == platform::TEXTO_NAO_REGULAR)
            erro = QStringLiteral("it is not a regular file (a pipe, socket or device).");
        leitor.avisar(QStringLiteral("The journal file %1 was skipped: %2").arg(nome, erro), true);
        return 0;
    }
    // Whichever is smaller wins: what the whole walk may still read, or the limit for one day.
    const qint64 limite = std::min(orcamento, TAMANHO_MAXIMO_DIA_REGISTRO);
    QByteArray bloco(1024 * 1024, Qt::Uninitialized);
    qint64 lidos = 0;
    bool cortado = false;
    while (true) {
        // The request shrinks as the limit nears. Once it is reached, zero bytes are asked for and
        // zero come back, so the loop ends by the same path as at the end of the file.
        const qint64 n = f.read(bloco.data(), std::min<qint64>(bloco.size(), limite - lidos));
        if (n < 0) {
            leitor.avisar(
                QStringLiteral("The journal file %1 could not be read to its end: %2").arg(nome, f.errorString()),
                true);
            break;
        }
        if (n == 0) {
            // Tells those two endings apart: a file exactly as long as the limit is at its end and
            // was read whole, a longer one was cut.
            if (lidos >= limite && !f.atEnd())
                cortado = true;
            break;
        }
        lidos += n;
        // The view is good until the next read reuses the block; what must last longer is copied
        // by the reader.
        leitor.alimentar(QByteArrayView(bloco.constData(), n));
    }
    if (cortado) {
        // The line under way when the limit came is no whole line: it is dropped, not parsed.
        leitor.avisar(QStringLiteral("The journal file %1 was read only to its first %2: the rest was skipped.")
                          .arg(nome, mib(limite)),
                      true);
        leitor.terminar(false);
        return lidos;
    }
    leitor.terminar();
    // The caller takes this from its budget. A file that could not be opened answers 0 above and
    // costs nothing.
    return lidos;
}

// Reads one line of the journal's JSON as the parser checks it, without building it, and keeps the
// fields deciding needs. It gives up (false) on anything it does not read exactly as the parser
// would: the caller then parses the line.
class LeituraRasa {
public:
    explicit LeituraRasa(QByteArrayView texto) : _p(texto.data()), _fim(texto.data() + texto.size()) {}

    // True only if the whole text was one object and nothing follows it. On false, `c` may be
    // partly filled and must be thrown away, as ler_campos_linha_registro does.
    bool ler(CamposLinhaRegistro &c) {
        // The parser skips a byte order mark at the start of what it reads; the line is left to it.
        if (_p == _fim || *_p != '{' || !objeto(Onde::Topo, c))
            return false;
        espacos();
        return _p == _fim;
    }

private:
    // Where the reader stands: at the top, directly inside "detalhes", or anywhere else. Fields
    // are recognized only in the first two.
    enum class Onde { Topo, Detalhes, Outro };
    // One bit each, so that objeto can keep the fields already seen in a single number.
    enum Campo : unsigned {
        Nenhum = 0,
        Quando = 1,
        Tipo = 2,
        Detalhes = 4,
        Execucao = 8,
        Estado = 16,
        Id = 32,
        Parte = 64,
        Pendente = 128
    };

    // Just the four characters JSON allows between tokens; any other makes the reading give up.
    void espacos() {
        while (_p < _fim && (*_p == ' ' || *_p == '\t' || *_p == '\n' || *_p == '\r'))
            ++_p;
    }

    // N counts the literal's closing zero byte, hence N - 1. Comparing sizes first keeps "id" from
    // matching "idade".
    template <qsizetype N> static bool igual(QByteArrayView chave, const char (&nome)[N]) {
        return chave.size() == N - 1 && std::memcmp(chave.data(), nome, N - 1) == 0;
    }

    // A key counts only at its own level: "id" beside "quando" is ignored, and so is "tipo" inside
    // "detalhes".
    static Campo campo_de(Onde onde, QByteArrayView chave) {
        if (onde == Onde::Topo)
            return igual(chave, "quando")     ? Quando
                   : igual(chave, "tipo")     ? Tipo
                   : igual(chave, "detalhes") ? Detalhes
                                              : Nenhum;
        if (onde == Onde::Detalhes)
            return igual(chave, "execucao")   ? Execucao
                   : igual(chave, "estado")   ? Estado
                   : igual(chave, "id")       ? Id
                   : igual(chave, "parte")    ? Parte
                   : igual(chave, "pendente") ? Pendente
                                              : Nenhum;
        return Nenhum;
    }

    static bool entre(unsigned char c, unsigned char a, unsigned char b) { return c >= a && c <= b; }

    // A UTF-8 sequence as the parser accepts it (no overlong form, no surrogate, nothing past U+10FFFF).
    bool utf8() {
        const auto c = static_cast<unsigned char>(*_p);
        int resto = 0;
        // These bounds hold for the second byte alone, where the lead byte may narrow them; the
        // loop then widens them back to 80..BF. For E0 the second byte must be A0 or more, so E0
        // 80 80, an overlong form, is refused.
        unsigned char a = 0x80, b = 0xBF;
        if (entre(c, 0xC2, 0xDF)) {
            resto = 1;
        } else if (c == 0xE0) {
            resto = 2;
            a = 0xA0;
        } else if (entre(c, 0xE1, 0xEC) || entre(c, 0xEE, 0xEF)) {
            resto = 2;
        } else if (c == 0xED) {
            resto = 2;
            b = 0x9F;
        } else if (c == 0xF0) {
            resto = 3;
            a = 0x90;
        } else if (entre(c, 0xF1, 0xF3)) {
            resto = 3;
        } else if (c == 0xF4) {
            resto = 3;
            b = 0x8F;
        } else {
            return false;
        }
        // The lead byte plus `resto` more must still be there: with resto = 2, at least three
        // bytes. The loop below then needs no bounds check.
        if (_fim - _p <= resto)
            return false;
        ++_p;
        for (int i = 0; i < resto; ++i, ++_p, a = 0x80, b = 0xBF)
            if (!entre(static_cast<unsigned char>(*_p), a, b))
                return false;
        return true;
    }

    // Skips, eight bytes at a time, what needs no second look in a text: printable ASCII other than
    // a quote or a backslash. It stops on the first other byte, for the byte loop. (In each test
    // below the lowest byte flagged is exact; a flag above it may be false, and is never used.)
    void pular_ascii_simples() {
        constexpr quint64 uns = 0x0101010101010101ULL, altos = 0x8080808080808080ULL;
        // Flags the top bit of a zero byte. For 00, 00 - 01 is FF, and FF & ~00 & 80 is 80. For
        // 81, 81 - 01 is 80, but ~81 is 7E and clears it.
        const auto tem_zero = [](quint64 x) { return (x - uns) & ~x & altos; };
        while (_fim - _p >= 8) {
            quint64 v;
            // Copied because the text may start at any address, and reading a quint64 there
            // through a pointer could be misaligned.
            std::memcpy(&v, _p, 8);
            // In order: bytes of 0x80 and up, control characters below 0x20, the quote (0x22) and
            // the backslash (0x5C). The XOR makes the byte sought zero for tem_zero. A tab, 09,
            // gives 09 - 20 = E9 and is flagged; "A", 41, gives 21 and is not.
            const quint64 especiais =
                (v & altos) | ((v - 0x20 * uns) & ~v & altos) | tem_zero(v ^ (0x22 * uns)) | tem_zero(v ^ (0x5C * uns));
            if (especiais) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
                // On a little-endian machine the lowest byte is the first in the text. A first
                // flag in byte 3 is bit 31, and 31 / 8 moves the position by 3. With the other
                // byte order the position stays, and the byte loop looks at the next byte itself.
                _p += std::countr_zero(especiais) / 8;
#endif
                return;
            }
            _p += 8;
        }
    }

    // A text; `conteudo` its bytes between the quotes, `escapes` whether any escape stands in them.
    // "\u" escapes are left to the parser (their pairs of surrogates).
    bool texto(QByteArrayView &conteudo, bool &escapes) {
        // Called with the position on the opening quote, and leaves it just after the closing one.
        // `conteudo` is a view into the line and still holds any escapes undecoded.
        ++_p;
        const char *inicio = _p;
        escapes = false;
        while (_p < _fim) {
            pular_ascii_simples();
            if (_p == _fim)
                break;
            const auto c = static_cast<unsigned char>(*_p);
            if (c == '"') {
                conteudo = QByteArrayView(inicio, _p - inicio);
                ++_p;
                return true;
            }
            if (c == '\\') {
                escapes = true;
                if (++_p == _fim)
                    return false;
                switch (*_p) {
                case '"':
                case '\\':
                case '/':
                case 'b':
                case 'f':
                case 'n':
                case 'r':
                case 't':
                    ++_p;
                    continue;
                default:
                    return false;
                }
            }
            // JSON wants control characters escaped, so a raw one is left for the parser to judge.
            if (c < 0x20)
                return false;
            if (c < 0x80)
                ++_p;
            else if (!utf8())
                return false;
        }
        return false;
    }

    // A number; `valor` holds a whole number of at most 18 digits. Fractions and exponents are left
    // to the parser (it refuses those that overflow).
    bool numero(std::optional<qint64> &valor) {
        const char *inicio = _p;
        const bool negativo = *_p == '-';
        if (negativo)
            ++_p;
        if (_p == _fim)
            return false;
        // A zero ends the whole part. In "012" the reading stops at "1", where the caller expects
        // a comma or a closing bracket and gives up.
        if (*_p == '0')
            ++_p;
        else if (entre(static_cast<unsigned char>(*_p), '1', '9'))
            while (_p < _fim && entre(static_cast<unsigned char>(*_p), '0', '9'))
                ++_p;
        else
            return false;
        if (_p < _fim && (*_p == '.' || *_p == 'e' || *_p == 'E'))
            return false;
        const qsizetype digitos = (_p - inicio) - (negativo ? 1 : 0);
        // Far from what any double holds: a whole number this long still reads as a finite one.
        if (digitos > 300)
            return false;
        valor.reset();
        // Eighteen nines fit in a qint64, so the sum below cannot overflow. A longer number is
        // still accepted as JSON, just without a value.
        if (digitos <= 18) {
            qint64 v = 0;
            for (const char *q = inicio + (negativo ? 1 : 0); q < _p; ++q)
                v = v * 10 + (*q - '0');
            valor = negativo ? -v : v;
        }
        return true;
    }

    // Matches only the letters of the word. What follows is the caller's to check: "trueX" fails
    // there at the "X".
    bool literal(QByteArrayView palavra) {
        if (_fim - _p < palavra.size() || QByteArrayView(_p, palavra.size()) != palavra)
            return false;
        _p += palavra.size();
        return true;
    }

    // Reads one value of any kind. `campo` says which field it belongs to, if any, and
    // `onde_filho` the level an object found here is read at. A field holding the wrong kind, such
    // as a number in "tipo", is left unset, as campos_da_entrada leaves it.
    bool valor(Campo campo, Onde onde_filho, CamposLinhaRegistro &c) {
        if (_p == _fim)
            return false;
        switch (*_p) {
        case '"': {
            QByteArrayView v;
            bool escapes = false;
            if (!texto(v, escapes))
                return false;
            std::optional<QByteArray> *alvo = campo == Quando     ? &c.quando
                                              : campo == Tipo     ? &c.tipo
                                              : campo == Execucao ? &c.execucao
                                              : campo == Estado   ? &c.estado
                                              : campo == Id       ? &c.id
                                                                  : nullptr;
            if (alvo) {
                // The fields hold decoded text and this reader does not decode, so an escape in
                // one of them sends the line to the parser. In other texts escapes do no harm.
                if (escapes)
                    return false;
                *alvo = v.toByteArray();
            }
            return true;
        }
        case '{':
            return objeto(onde_filho, c);
        case '[':
            return lista(c);
        case 't':
            if (!literal("true"))
                return false;
            if (campo == Pendente)
                c.pendente = true;
            return true;
        case 'f':
            if (!literal("false"))
                return false;
            if (campo == Pendente)
                c.pendente = false;
            return true;
        case 'n':
            return literal("null");
        default: {
            std::optional<qint64> v;
            if (!numero(v))
                return false;
            if (campo == Parte) {
                // A part number of more than 18 digits has no value here; giving up leaves it to
                // the parser and keeps both readings alike.
                if (!v)
                    return false;
                c.parte = v;
            }
            return true;
        }
        }
    }

    // Bounds the recursion of objeto and lista at the same depth ler_linha_registro allows. A
    // failure needs no step back, because it ends the reading of the whole line.
    bool entrar() {
        return ++_nivel <= PROFUNDIDADE_MAXIMA_REGISTRO;
    }

    bool objeto(Onde onde, CamposLinhaRegistro &c) {
        if (!entrar())
            return false;
        ++_p;
        espacos();
        if (_p < _fim && *_p == '}') {
            ++_p;
            --_nivel;
            return true;
        }
        // Starts afresh for each object, so a field repeated in one object is caught, while equal
        // names at different levels do not clash.
        unsigned vistos = 0;
        while (true) {
            // Also reached after a comma, so a trailing one as in {"a": 1,} finds "}" here and
            // fails.
            if (_p == _fim || *_p != '"')
                return false;
            QByteArrayView chave;
            bool escapes = false;
            if (!texto(chave, escapes))
                return false;
            // A key with an escape holds a character no field's key has.
            const Campo campo = escapes ? Nenhum : campo_de(onde, chave);
            if (campo != Nenhum) {
                // Twice the same key: which one the parser keeps is left to it.
                if (vistos & campo)
                    return false;
                vistos |= campo;
            }
            espacos();
            if (_p == _fim || *_p != ':')
                return false;
            ++_p;
            espacos();
            // campo can be Detalhes only at the top, so one level alone is read for its fields. In
            // {"detalhes": {"id": "x", "y": {"id": "z"}}} the id kept is "x".
            if (!valor(campo, campo == Detalhes ? Onde::Detalhes : Onde::Outro, c))
                return false;
            espacos();
            if (_p == _fim)
                return false;
            if (*_p == ',') {
                ++_p;
                espacos();
                continue;
            }
            if (*_p != '}')
                return false;
            ++_p;
            --_nivel;
            return true;
        }
    }

    bool lista(CamposLinhaRegistro &c) {
        if (!entrar())
            return false;
        ++_p;
        espacos();
        if (_p < _fim && *_p == ']') {
            ++_p;
            --_nivel;
            return true;
        }
        while (true) {
            // Objects inside a list are read as Outro: their syntax is checked, but no field is
            // taken from them.
            if (!valor(Nenhum, Onde::Outro, c))
                return false;
            espacos();
            if (_p == _fim)
                return false;
            if (*_p == ',') {
                ++_p;
                espacos();
                continue;
            }
            if (*_p != ']')
                return false;
            ++_p;
            --_nivel;
            return true;
        }
    }

    // The next byte to read and the end of the text. Neither owns anything: the line must outlive
    // the reader.
    const char *_p, *_fim;
    int _nivel = 0;
};

// The same raw UTF-8 bytes the shallow reader stores, so fields from either path can be compared
// directly.
std::optional<QByteArray> texto_utf8(const JsonOrdenado &v) {
    if (!v.is_string())
        return std::nullopt;
    return QByteArray::fromStdString(v.get<std::string>());
}

} // namespace

// Counts open brackets in a plain loop, without recursion, so it can be run on text of any depth.
// Brackets within texts do not count: [{"a": "[["}] is 2 deep. It stops at the first level past
// `limite`, so the answer is then limite + 1 and not the full depth.
int profundidade_json(QByteArrayView texto, int limite) {
    int nivel = 0, maximo = 0;
    bool em_texto = false, escape = false;
    for (const char c : texto) {
        if (em_texto) {
            // The character after a backslash is passed over unread, which keeps an escaped quote
            // from ending the text.
            if (escape)
                escape = false;
            else if (c == '\\')
                escape = true;
            else if (c == '"')
                em_texto = false;
            continue;
        }
        if (c == '"') {
            em_texto = true;
        } else if (c == '[' || c == '{') {
            if (++nivel > maximo) {
                maximo = nivel;
                if (maximo > limite)
                    return maximo;
            }
        } else if ((c == ']' || c == '}') && nivel > 0) {
            // Pairing is not checked here, and a stray closing bracket cannot take the level below
            // zero. The parser judges the syntax.
            --nivel;
        }
    }
    return maximo;
}

// Gives the object on the line, or nullopt with the reason in `motivo`, which may be null. The
// reason is cleared first and stays empty for a blank line; LeitorDiaRegistro tells the two cases
// apart by that.
std::optional<JsonOrdenado> ler_linha_registro(QByteArrayView linha, QString *motivo) {
    if (motivo)
        motivo->clear();
    qsizetype a = 0, b = linha.size();
    while (a < b && eh_branco(linha[a]))
        ++a;
    while (b > a && eh_branco(linha[b - 1]))
        --b;
    if (b == a)
        return std::nullopt; // a blank line is no entry, and nothing to warn about
    const auto falhar = [&](const QString &m) -> std::optional<JsonOrdenado> {
        if (motivo)
            *motivo = m;
        return std::nullopt;
    };
    const QByteArrayView texto = linha.sliced(a, b - a);
    if (texto.size() > TAMANHO_MAXIMO_LINHA_REGISTRO)
        return falhar(QStringLiteral("it is longer than %1").arg(mib(TAMANHO_MAXIMO_LINHA_REGISTRO)));
    // Parsing, copying or printing a value nested thousands deep would overflow the stack.
    if (profundidade_json(texto, PROFUNDIDADE_MAXIMA_REGISTRO) > PROFUNDIDADE_MAXIMA_REGISTRO)
        return falhar(QStringLiteral("it is nested more than %1 levels deep").arg(PROFUNDIDADE_MAXIMA_REGISTRO));
    try {
        // The last argument turns off the library's parse exceptions: bad syntax comes back as a
        // discarded value. The catch is there for other failures, such as running out of memory.
        JsonOrdenado v = JsonOrdenado::parse(texto.begin(), texto.end(), nullptr, false);
        if (v.is_discarded())
            return falhar(QStringLiteral("it is not valid JSON (a line cut short, or damaged)"));
        // Text like 5 or [1] is valid JSON but has no members to read as an entry.
        if (!v.is_object())
            return falhar(QStringLiteral("it is not a journal entry (no JSON object)"));
        return v;
    } catch (const std::exception &) {
        return falhar(QStringLiteral("it could not be read"));
    }
}

// nullopt does not mean the line is bad, only that this quick reading cannot vouch for it. The
// caller then goes through ler_linha_registro and campos_da_entrada.
std::optional<CamposLinhaRegistro> ler_campos_linha_registro(QByteArrayView linha) {
    qsizetype a = 0, b = linha.size();
    while (a < b && eh_branco(linha[a]))
        ++a;
    while (b > a && eh_branco(linha[b - 1]))
        --b;
    CamposLinhaRegistro c;
    if (b == a || b - a > TAMANHO_MAXIMO_LINHA_REGISTRO || !LeituraRasa(linha.sliced(a, b - a)).ler(c))
        return std::nullopt;
    return c;
}

// The slow path to the same fields LeituraRasa fills. A change to which fields or kinds one
// accepts must be made in the other, or the result would depend on how the line happened to be
// written.
CamposLinhaRegistro campos_da_entrada(const EntradaRegistroAcoes &entrada) {
    CamposLinhaRegistro c;
    c.quando = texto_utf8(membro_json(entrada.dados, "quando"));
    c.tipo = texto_utf8(membro_json(entrada.dados, "tipo"));
    const JsonOrdenado det = entrada.detalhes();
    c.execucao = texto_utf8(membro_json(det, "execucao"));
    c.estado = texto_utf8(membro_json(det, "estado"));
    c.id = texto_utf8(membro_json(det, "id"));
    const JsonOrdenado parte = membro_json(det, "parte");
    // Asked first because is_number_integer is true for unsigned numbers as well. A fraction
    // passes neither test and leaves the part unset.
    if (parte.is_number_unsigned())
        c.parte = qint64(parte.get<std::uint64_t>());
    else if (parte.is_number_integer())
        c.parte = parte.get<qint64>();
    const JsonOrdenado pendente = membro_json(det, "pendente");
    if (pendente.is_boolean())
        c.pendente = pendente.get<bool>();
    return c;
}

bool contem_bytes(QByteArrayView bytes, QByteArrayView agulha) {
#if defined(__GLIBC__)
    // memmem is an extension and not part of standard C++, so it is used only with the library
    // known to have it. Both branches answer the same question.
    return ::memmem(bytes.data(), size_t(bytes.size()), agulha.data(), size_t(agulha.size())) != nullptr;
#else
    return bytes.contains(agulha);
#endif
}

// The walk of one day file for bytes already in memory: same line splitting, same warnings,
// entries in the order of the file. `nome` serves the warnings only.
QList<EntradaRegistroAcoes> ler_conteudo_dia_registro(QByteArrayView conteudo, const QString &nome,
                                                      const AvisoRegistro &aviso) {
    QList<EntradaRegistroAcoes> entradas;
    qint64 ordem = 0;
    const LeitorDiaRegistro::Visita visitar = [&](const LinhaRegistro &l) {
        if (std::optional<EntradaRegistroAcoes> e = l.entrada())
            entradas.append(std::move(*e));
    };
    // The visitor and the counter are declared before the reader because it keeps references to
    // them.
    LeitorDiaRegistro leitor(nome, visitar, aviso, ordem);
    leitor.alimentar(conteudo.first(std::min<qsizetype>(conteudo.size(), TAMANHO_MAXIMO_DIA_REGISTRO)));
    leitor.terminar();
    return entradas;
}

// Visits the lines of the day files dated from data_ini to data_fim, both included. A missing
// folder means no lines and no warning. An exception, also one thrown by the visitor, ends the
// walk quietly.
void percorrer_registro_acoes(const QDate &data_ini, const QDate &data_fim,
                              const std::function<void(const LinhaRegistro &)> &visitar, const AvisoRegistro &aviso) {
    try {
        const Resultado<QString> pasta = obter_pasta_excluidos(false);
        if (!pasta)
            return;
        const QDir registro(QDir(pasta.valor).filePath(QLatin1StringView(SUBPASTA_REGISTRO_EXCLUIDOS)));
        if (!QFileInfo(registro.path()).isDir())
            return;
        // Hidden and System bring in names that would otherwise be left out, pipes and devices
        // among them; ler_dia then skips those with a warning instead of silence.
        QStringList nomes = registro.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
        // Gives a fixed order, so the same files fall within the budget each time. It is the order
        // of names, not of dates: "01-02-2024" comes before "31-01-2024".
        std::sort(nomes.begin(), nomes.end());
        qint64 orcamento = TAMANHO_MAXIMO_LEITURA_REGISTRO;
        qint64 ordem = 0;
        for (const QString &nome : std::as_const(nomes)) {
            if (!nome.endsWith(QStringLiteral(".jsonl")))
                continue;
            // Six is the length of ".jsonl". A file whose name holds no date is passed over
            // without a warning.
            const std::optional<QDate> data = data_do_nome(nome.chopped(6));
            if (!data || *data < data_ini || *data > data_fim)
                continue;
            // Checked only for files that belong to the period, so the warning appears when
            // something wanted is really left out. The file before may already have been cut by
            // the same budget.
            if (orcamento <= 0) {
                const QString texto =
                    QStringLiteral("The journal holds more than %1 in the period asked for: the journal file %2 and "
                                   "those after it were skipped.")
                        .arg(mib(TAMANHO_MAXIMO_LEITURA_REGISTRO), nome);
                if (aviso)
                    aviso(texto);
                else
                    qWarning("%s", qUtf8Printable(texto));
                break;
            }
            orcamento -= ler_dia(registro.filePath(nome), visitar, orcamento, aviso, ordem);
        }
    } catch (...) {
        // What was walked stays walked.
    }
}

// Does the work of two walks in one pass: one over the period, one over the whole journal.
// `visitar` is told with each line which of the two it counts for. Each walk keeps its own budget
// and stops on its own, as if it ran alone.
void percorrer_periodo_e_diario(const QDate &data_ini, const QDate &data_fim,
                                const std::function<void(const LinhaRegistro &, VistasLinhaRegistro)> &visitar,
                                const AvisoRegistro &aviso) {
    try {
        const Resultado<QString> pasta = obter_pasta_excluidos(false);
        if (!pasta)
            return;
        const QDir registro(QDir(pasta.valor).filePath(QLatin1StringView(SUBPASTA_REGISTRO_EXCLUIDOS)));
        if (!QFileInfo(registro.path()).isDir())
            return;
        QStringList nomes = registro.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
        std::sort(nomes.begin(), nomes.end());
        // What each walk may still read, as percorrer_registro_acoes counts it; none once that walk stopped.
        std::optional<qint64> resta_periodo = TAMANHO_MAXIMO_LEITURA_REGISTRO;
        std::optional<qint64> resta_diario = TAMANHO_MAXIMO_LEITURA_REGISTRO;
        // Ends one of the two walks with a warning. The emptied optional marks it as stopped,
        // which also keeps the warning from being repeated.
        const auto parar = [&](std::optional<qint64> &resta, const QString &nome) {
            const QString texto =
                QStringLiteral("The journal holds more than %1 in the period asked for: the journal file %2 and "
                               "those after it were skipped.")
                    .arg(mib(TAMANHO_MAXIMO_LEITURA_REGISTRO), nome);
            if (aviso)
                aviso(texto);
            else
                qWarning("%s", qUtf8Printable(texto));
            resta.reset();
        };
        qint64 ordem = 0;
        const auto ler = [&](const QString &caminho, VistasLinhaRegistro vistas, qint64 orcamento) {
            return ler_dia(
                caminho, [&](const LinhaRegistro &l) { visitar(l, vistas); }, orcamento, aviso, ordem);
        };
        for (const QString &nome : std::as_const(nomes)) {
            if (!nome.endsWith(QStringLiteral(".jsonl")))
                continue;
            const std::optional<QDate> data = data_do_nome(nome.chopped(6));
            if (!data)
                continue;
            const bool no_periodo = *data >= data_ini && *data <= data_fim;
            if (no_periodo && resta_periodo && *resta_periodo <= 0)
                parar(resta_periodo, nome);
            if (resta_diario && *resta_diario <= 0)
                parar(resta_diario, nome);
            // Days outside the period still matter to the second walk, so the loop ends only when
            // both have stopped.
            if (!resta_periodo && !resta_diario)
                break;
            const bool periodo = no_periodo && resta_periodo;
            const QString caminho = registro.filePath(nome);
            // One read can serve both walks only if both would cut the file at the same byte. With
            // more than a day's limit left in each, both minimums are that limit and the file is
            // read once. With less left in one, the cuts may differ and the file is read twice
            // below.
            if (periodo && resta_diario &&
                std::min(*resta_periodo, TAMANHO_MAXIMO_DIA_REGISTRO) ==
                    std::min(*resta_diario, TAMANHO_MAXIMO_DIA_REGISTRO)) {
                // Either budget would do here, since the test above found that both lead to the
                // same limit.
                const qint64 lidos = ler(caminho, {true, true}, *resta_diario);
                *resta_periodo -= lidos;
                *resta_diario -= lidos;
                continue;
            }
            // When both reads happen, the visitor gets the file's lines twice, each time with one
            // of the flags set and with new order numbers.
            if (periodo)
                *resta_periodo -= ler(caminho, {true, false}, *resta_periodo);
            if (resta_diario)
                *resta_diario -= ler(caminho, {false, true}, *resta_diario);
        }
    } catch (...) {
        // What was walked stays walked.
    }
}

// Loads the period's entries, newest first. Each line is parsed in full and the unreadable ones
// are reported through `aviso`.
QList<EntradaRegistroAcoes> carregar_registro_acoes(const QDate &data_ini, const QDate &data_fim,
                                                    const AvisoRegistro &aviso) {
    QList<EntradaRegistroAcoes> entradas;
    percorrer_registro_acoes(
        data_ini, data_fim,
        [&](const LinhaRegistro &l) {
            if (std::optional<EntradaRegistroAcoes> e = l.entrada())
                entradas.append(std::move(*e));
        },
        aviso);
    // The dates are compared as text, which works because they are written zero-padded from the
    // year down. Stable, so entries of the same second keep the order they were read in; those
    // without a date come last.
    std::stable_sort(
        entradas.begin(), entradas.end(),
        [](const EntradaRegistroAcoes &a, const EntradaRegistroAcoes &b) { return a.quando() > b.quando(); });
    return entradas;
}

// Like carregar_registro_acoes but for one type, and cheaper: lines that do not hold the type's
// text are not parsed. A damaged line without it therefore gives no warning here.
QList<EntradaRegistroAcoes> carregar_entradas_do_tipo(const QDate &data_ini, const QDate &data_fim, const char *tipo,
                                                      const AvisoRegistro &aviso) {
    QList<EntradaRegistroAcoes> entradas;
    // Serialized as the writer does it, quotes included, so "copia" does not match inside
    // "copia_marca".
    const QByteArray agulha = serializar_entrada(JsonOrdenado(tipo));
    percorrer_registro_acoes(
        data_ini, data_fim,
        [&](const LinhaRegistro &l) {
            if (!contem_bytes(l.bytes(), agulha))
                return;
            // The bytes may have matched in the summary or the details, so the parsed type
            // decides.
            if (std::optional<EntradaRegistroAcoes> e = l.entrada(); e && e->tipo() == QLatin1StringView(tipo))
                entradas.append(std::move(*e));
        },
        aviso);
    std::stable_sort(
        entradas.begin(), entradas.end(),
        [](const EntradaRegistroAcoes &a, const EntradaRegistroAcoes &b) { return a.quando() > b.quando(); });
    return entradas;
}
