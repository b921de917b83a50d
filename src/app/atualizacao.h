#pragma once
// Update check: once per start of the window, in the background, ask the vendor's version manifest
// whether a newer version exists. Every failure ends it in silence.
#include "base/worker_thread.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// The version manifest: the parsed JSON object of the answer, member name to value ("versao", "notas_en",
// "notas", "url_download_en", "url_download"; others are ignored).
using ManifestoVersao = QVariantMap;

// The program's own version, compared with the manifest's.
inline const QString VERSAO_ATUAL = QStringLiteral("1.1.0");
// Build settings; an empty manifest address disables the check.
inline const QString URL_VERSAO_JSON = QStringLiteral(TIVORE_URL_VERSAO_JSON);
inline const QString URL_DOWNLOAD_PADRAO = QStringLiteral(TIVORE_URL_DOWNLOAD_PADRAO);

// True when version `a` is newer than `b`, comparing dotted numbers ("1.10" > "1.9"); a piece that is
// not a whole number counts 0, and of two sequences with an equal beginning the longer is newer.
bool _comparar_versoes(const QString &a, const QString &b);

// The manifest's "versao" as text: a JSON number stands for its decimal text; missing or null: "".
QString versao_do_manifesto(const ManifestoVersao &dados);

// Reads an answer body: strict UTF-8, one JSON object. std::nullopt for anything else.
std::optional<ManifestoVersao> ler_manifesto(const QByteArray &corpo);

// The notice's text and the page its "Download update" opens. Only an https address from the
// manifest is used; otherwise the default page (which may be empty: nothing to open).
QString texto_aviso_atualizacao(const ManifestoVersao &dados);
QString pagina_download(const ManifestoVersao &dados);

// The worker: one GET with a 6 s time-out; emits atualizacao_disponivel once when the manifest names
// a newer version. stop() aborts the request.
class VerificadorAtualizacao : public WorkerThread {
    Q_OBJECT
public:
    explicit VerificadorAtualizacao(QString url = URL_VERSAO_JSON, int timeout_ms = 6000);

Q_SIGNALS:
    void atualizacao_disponivel(const QVariantMap &dados);

protected:
    void run() override;

private:
    QString _url;
    int _timeout_ms;
};
