#pragma once
// The action journal of the vault: one text file per local calendar day in
// "_registro" ("%d-%m-%Y.jsonl"), one JSON object per line, keys in the order
// written. Most writers never learn whether an entry was written (a lost entry
// goes unnoticed); a writer whose next step must not happen without its entry
// uses the confirmed form. Readers skip what they cannot read and go on.
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

using JsonOrdenado = nlohmann::ordered_json;

// One journal entry: the JSON object of one line, as written or read. Its
// members, in order: "quando" ("%Y-%m-%d %H:%M:%S", local), "tipo", "resumo",
// "detalhes" (an object; empty when the writer gave none).
struct EntradaRegistroAcoes {
    JsonOrdenado dados = JsonOrdenado::object();

    // Empty text when the member is absent or not a text.
    QString quando() const;
    QString tipo() const;
    // None when absent or not a text.
    std::optional<QString> resumo() const;
    // The details object; an empty object when absent, null or not an object.
    JsonOrdenado detalhes() const;
};

// Kinds of entry.
inline constexpr const char *TIPO_BACKUP = "backup";
inline constexpr const char *TIPO_REMOCAO_DUPLICATAS = "remocao_duplicatas";
inline constexpr const char *TIPO_TRANSFERENCIA_MOVER = "transferencia_mover";
inline constexpr const char *TIPO_TRANSFERENCIA_COPIAR = "transferencia_copiar";
inline constexpr const char *TIPO_EMAGRECIMENTO_PERFIL = "emagrecimento_perfil";
inline constexpr const char *TIPO_RESTAURACAO = "restauracao";

// The member `chave` of a JSON object; null when absent or when `obj` is no object.
JsonOrdenado membro_json(const JsonOrdenado &obj, const char *chave);
// Texts as JSON strings (UTF-8).
JsonOrdenado json_texto(const QString &s);
// A JSON value as text: texts unchanged, whole numbers in decimal, null and
// absent as `padrao`, anything else in its JSON form.
QString texto_json(const JsonOrdenado &v, const QString &padrao = QString());

// Details of a "backup" entry.
struct DetalhesBackup {
    QString origem;  // the profile folder copied
    QString destino; // the new backup folder
    qint64 tamanho_origem = 0;
    qint64 tamanho_copia = 0;

    JsonOrdenado para_json() const;
    static DetalhesBackup de_json(const JsonOrdenado &j);
};

// One file of a duplicate removal. `mensagens` holds the removed messages'
// summaries, each an object {"assunto", "de", "para", "data"} (see resumo_mensagem_json).
struct ArquivoRemocaoDuplicatas {
    QString file;
    QString pasta;
    qint64 qtd = 0;
    std::optional<QString> copia; // null in the journal when there is no safety copy
    JsonOrdenado mensagens = JsonOrdenado::array();
    // Written before the replace: the file it will make ("novo") and the one it replaces
    // ("antigo"), as marca_json gives them; null in older entries.
    JsonOrdenado novo, antigo;
    // Also written before the replace: what leaves the file by content ("conteudo", see
    // conteudo_removido.h) and the safety copy as written ("copia_marca": its marca_json and
    // "sha256"); null in older entries.
    JsonOrdenado conteudo, copia_marca;
    // Settled as possibly done ("incerta"): the disk could not tell. Set by the reader that joins a run.
    bool incerta = false;
};
JsonOrdenado resumo_mensagem_json(const QString &assunto, const QString &de, const QString &para, const QString &data);

// Details of a "remocao_duplicatas" entry.
struct DetalhesRemocaoDuplicatas {
    qint64 total = 0;
    QList<ArquivoRemocaoDuplicatas> arquivos;

    JsonOrdenado para_json() const;
};

// Details of an "emagrecimento_perfil" entry.
struct DetalhesEmagrecimento {
    qint64 apagadas = 0;
    qint64 arquivos_removidos = 0;
    qint64 falhas = 0;
    QString opcao;
    QString backup;
    qint64 pastas_esvaziadas = 0;
    bool divergencia_aceita = false;

    JsonOrdenado para_json() const;
};

// Details of a "restauracao" entry.
struct DetalhesRestauracao {
    qint64 total = 0;
    QStringList pastas;
    QString perfil;
    QString ref_acao;
    // Written before the new folder takes its name: the removal's run key ("ref_execucao"),
    // this restore's own key ("execucao", line "parte" 0), the folder's full path ("destino")
    // and what it will be ("novo"); the line is then pending until settled.
    QString ref_execucao;
    QString execucao;
    QString destino;
    JsonOrdenado novo;

    JsonOrdenado para_json() const;
};

// Appends one entry (now, `tipo`, `resumo`, `detalhes` or an empty object) to
// today's day file, creating the vault and its journal folder when needed.
// Every error is swallowed.
void registrar_acao_recuperacao(const QString &tipo, const QString &resumo,
                                const JsonOrdenado &detalhes = JsonOrdenado());
// The same with the instant given: the entry's "quando" and its day file both follow `agora`.
void registrar_acao_recuperacao_em(const QDateTime &agora, const QString &tipo, const QString &resumo,
                                   const JsonOrdenado &detalhes = JsonOrdenado());

// Limits of the reader. Entries as written are far smaller; the limits only keep
// damaged or foreign files from costing unbounded memory, time or stack.
inline constexpr qsizetype TAMANHO_MAXIMO_LINHA_REGISTRO = 16 * 1024 * 1024;
inline constexpr qint64 TAMANHO_MAXIMO_DIA_REGISTRO = 64 * 1024 * 1024;
inline constexpr qint64 TAMANHO_MAXIMO_LEITURA_REGISTRO = 256 * 1024 * 1024; // all day files of one call
inline constexpr int PROFUNDIDADE_MAXIMA_REGISTRO = 64;

// Receives one warning text for each line or file the reader skips.
using AvisoRegistro = std::function<void(const QString &)>;

class LeitorDiaRegistro;

// The same, for an entry that must be on disk before the step it describes: the
// line is forced to disk (and a new day file's name with it). Never throws; the
// error names why the entry may not be on disk, empty when it is.
QString registrar_acao_recuperacao_confirmada(const QDateTime &agora, const QString &tipo, const QString &resumo,
                                              const JsonOrdenado &detalhes = JsonOrdenado());

// One line of a day file as percorrer_registro_acoes meets it, before anything parses it; valid
// only while the walk hands it over (keep its bytes, not the line).
class LinhaRegistro {
public:
    // The line's bytes, without its end.
    QByteArrayView bytes() const { return _bytes; }
    // Its place in the walk (0, 1, ...): carregar_registro_acoes keeps this order among equal "quando".
    qint64 ordem() const { return _ordem; }
    // The day file's name and the line's number there (1, 2, ...), as the reader's warnings name them.
    const QString &arquivo() const;
    qint64 numero() const;
    // The entry on the line, parsed and warned about as carregar_registro_acoes does; none for a
    // blank line or one that is no entry.
    std::optional<EntradaRegistroAcoes> entrada() const;

private:
    friend class LeitorDiaRegistro;
    LinhaRegistro(QByteArrayView bytes, qint64 ordem, const LeitorDiaRegistro *leitor)
        : _bytes(bytes), _ordem(ordem), _leitor(leitor) {}
    QByteArrayView _bytes;
    qint64 _ordem;
    const LeitorDiaRegistro *_leitor;
};

// Walks the lines of the day files dated from `data_ini` to `data_fim` in one streaming pass:
// the memory stays at one block and one line whatever the journal's size. The files, limits and
// warnings are those of carregar_registro_acoes, in the order it reads them (day files by name,
// lines as written; not sorted by "quando"). A line is parsed only when `visitar` asks for its
// entry, so a line told apart by its bytes costs no parse (and no warning). Never throws: an error
// ends the walk.
void percorrer_registro_acoes(const QDate &data_ini, const QDate &data_fim,
                              const std::function<void(const LinhaRegistro &)> &visitar,
                              const AvisoRegistro &aviso = {});

// Which of two walks a line belongs to: percorrer_registro_acoes over the days asked for (`do_periodo`) and
// over the whole journal (`do_diario`).
struct VistasLinhaRegistro {
    bool do_periodo = false;
    bool do_diario = false;
};
// Both walks in one pass, for a reader of some days that needs a few lines of the rest of the journal: every
// line either walk meets comes once, in day-file order, saying which of them meets it. Each walk keeps its own
// limits, as if it ran alone, so a journal past TAMANHO_MAXIMO_LEITURA_REGISTRO still gives the whole period;
// the one day file the two would read to different lengths (where the whole journal's limit falls) is read
// twice, once for each. `ordem` counts the lines of this pass.
void percorrer_periodo_e_diario(const QDate &data_ini, const QDate &data_fim,
                                const std::function<void(const LinhaRegistro &, VistasLinhaRegistro)> &visitar,
                                const AvisoRegistro &aviso = {});

// Whether `agulha` occurs in `bytes`: the byte test (memmem-class) a walk makes before it parses.
bool contem_bytes(QByteArrayView bytes, QByteArrayView agulha);

// What deciding about a line needs of it: the entry's "quando" and "tipo", and in its "detalhes"
// object "execucao", "estado" and "id" (texts), "parte" (a whole number) and "pendente" (true or
// false). A member absent or of another type stays empty, as the entry's readers see it.
struct CamposLinhaRegistro {
    std::optional<QByteArray> quando, tipo, execucao, estado, id; // UTF-8
    std::optional<qint64> parte;
    std::optional<bool> pendente;
};
// The fields of a line read from its bytes alone, in one linear scan that builds nothing. Given
// only when the line is an entry exactly as ler_linha_registro reads it and each field is written
// plainly (no escape in a field's text or key, no duplicate of a field's key, "parte" of at most
// 18 digits); none otherwise, and the caller then parses the line (campos_da_entrada).
std::optional<CamposLinhaRegistro> ler_campos_linha_registro(QByteArrayView linha);
// The same fields of an entry already parsed.
CamposLinhaRegistro campos_da_entrada(const EntradaRegistroAcoes &entrada);

// The entries of the day files dated from `data_ini` to `data_fim` (both
// included; names "%d-%m-%Y.jsonl" or "%Y-%m-%d.jsonl"), newest first by
// "quando" (stable; an entry without "quando" last). Only regular files are
// read (a pipe, device or link to one is skipped), each to at most
// TAMANHO_MAXIMO_DIA_REGISTRO. A line that is too long, nested too deep, not
// JSON or not a JSON object is skipped; so is a file that cannot be opened;
// each with a warning to `aviso` (qWarning without one), at most a few per
// file, and the rest is read. Blank lines are skipped silently. Never throws.
QList<EntradaRegistroAcoes> carregar_registro_acoes(const QDate &data_ini, const QDate &data_fim,
                                                    const AvisoRegistro &aviso = {});

// The entries of kind `tipo` among those carregar_registro_acoes gives for the same days, in
// its order, from one walk that parses no line without the kind's name: a reader of one kind
// of entry (the backups) costs a byte search over the rest of the journal. Warnings only for
// the lines it parses.
QList<EntradaRegistroAcoes> carregar_entradas_do_tipo(const QDate &data_ini, const QDate &data_fim, const char *tipo,
                                                      const AvisoRegistro &aviso = {});

// The entry on one line of a day file; none for a blank line (`motivo` empty)
// or a line that cannot be an entry (`motivo` says why). Never throws.
std::optional<JsonOrdenado> ler_linha_registro(QByteArrayView linha, QString *motivo = nullptr);
// The entries of a day file's bytes, read as carregar_registro_acoes reads a file named `nome`.
QList<EntradaRegistroAcoes> ler_conteudo_dia_registro(QByteArrayView conteudo, const QString &nome,
                                                      const AvisoRegistro &aviso = {});
// The deepest nesting of [ and { outside strings in a JSON text; the scan stops
// once it passes `limite`. Linear, no recursion.
int profundidade_json(QByteArrayView texto, int limite);

// A "quando" text ("%Y-%m-%d %H:%M:%S", fields of one or two digits, four-digit
// year) as a local date-time; none when it does not hold a real date and time.
std::optional<QDateTime> analisar_quando(const QString &quando);

// The journal entry's JSON text as written on one line: ", " between members,
// ": " after keys, non-ASCII characters as themselves.
QByteArray serializar_entrada(const JsonOrdenado &entrada);
